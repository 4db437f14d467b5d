#pragma once
/// Reading, writing and loading the animation asset files: one file reader
/// and writer per kind, and for the kinds asked for again and again a
/// cached loader that reads a content path once per run and shares the
/// result as a constant. A failed load is an empty pointer and one warning
/// under "LogAsset" ("<Kind> <path>: <reason>"); wrong JSON types in a file
/// fail the load with the library's error text instead of ending the program.
///
/// The caches are process-wide and keyed by the path text exactly as given;
/// they are used from the main thread only (no lock).

#include "anim/BlendSpace.h"
#include "anim/ClipSettings.h"
#include "anim/Composite.h"
#include "anim/Montage.h"
#include "anim/PoseAsset.h"

#include <memory>
#include <string>

namespace Anim {

bool readPoseAssetFile(PoseAsset& asset, const std::string& path, std::string* error = nullptr);
bool writePoseAssetFile(const PoseAsset& asset, const std::string& path, std::string* error = nullptr);
bool readCompositeFile(Composite& composite, const std::string& path, std::string* error = nullptr);
bool writeCompositeFile(const Composite& composite, const std::string& path, std::string* error = nullptr);
bool readMontageFile(Montage& montage, const std::string& path, std::string* error = nullptr);
bool writeMontageFile(const Montage& montage, const std::string& path, std::string* error = nullptr);
bool readBlendSpaceFile(BlendSpace& blendSpace, const std::string& path, std::string* error = nullptr);
bool writeBlendSpaceFile(const BlendSpace& blendSpace, const std::string& path, std::string* error = nullptr);
/// Clip settings are loaded and written through the cache and the generic
/// JSON functions; these two complete the set for tools and tests.
bool readClipSettingsFile(ClipSettingsFile& file, const std::string& path, std::string* error = nullptr);
bool writeClipSettingsFile(const ClipSettingsFile& file, const std::string& path, std::string* error = nullptr);

/// Cached loaders by content path (resolved with Assets::resolvePath); empty
/// for an empty path or a failed load. Main thread.
std::shared_ptr<const ClipSettingsFile> loadClipSettings(const std::string& path);
std::shared_ptr<const PoseAsset> loadPoseAsset(const std::string& path);
std::shared_ptr<const Montage> loadMontage(const std::string& path);
std::shared_ptr<const BlendSpace> loadBlendSpace(const std::string& path);
/// Empties all four caches; held objects live on with their holders.
void clearAssetCaches();

} // namespace Anim
