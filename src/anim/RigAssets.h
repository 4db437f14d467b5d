#pragma once
/// The rig asset files: skeleton assets, IK rigs and mirror tables, their
/// JSON forms, file readers and writers, and the process-wide cached loaders
/// the runtime gets them through; plus the IK rig of a model (a rig file, or
/// the automatic humanoid rig built once per model object).
///
/// Loaders cache by the path text exactly as passed, failures as null, and
/// log a failure once under "LogAsset". Caches and loaders belong to the
/// main thread (no lock); the JSON functions keep no state.

#include "anim/AnimRigRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

class ModelAsset;

namespace Anim {

/// False with "not a skeleton" (target unchanged) for a value that is not an
/// object. Raises nlohmann's type error for a value of the wrong type.
bool skeletonFromJson(const nlohmann::json& value, SkeletonAsset& asset, std::string* error = nullptr);
nlohmann::json skeletonToJson(const SkeletonAsset& asset);
bool readSkeletonFile(SkeletonAsset& asset, const std::string& path, std::string* error = nullptr);
bool writeSkeletonFile(const SkeletonAsset& asset, const std::string& path, std::string* error = nullptr);
std::shared_ptr<const SkeletonAsset> loadSkeletonAsset(const std::string& path);

/// False with "an IK rig needs a \"chains\" list" (target unchanged).
bool ikRigFromJson(const nlohmann::json& value, IKRig& rig, std::string* error = nullptr);
nlohmann::json ikRigToJson(const IKRig& rig);
bool readIKRigFile(IKRig& rig, const std::string& path, std::string* error = nullptr);
bool writeIKRigFile(const IKRig& rig, const std::string& path, std::string* error = nullptr);
std::shared_ptr<const IKRig> loadIKRig(const std::string& path);
/// The rig file at `rigPath` when it loads, else the model's automatic rig
/// (built once per model object, held by weak reference); null only when no
/// file rig loads and the model is null. Main thread.
std::shared_ptr<const IKRig> ikRigFor(const std::shared_ptr<const ModelAsset>& model, const std::string& rigPath);
/// A rig given in a containing file as a path (loaded through the cache,
/// only from where Assets::liesInside allows) or inline as an object.
/// False with "cannot read the rig <path>" or the rig reader's text.
bool readIKRigValue(const nlohmann::json& value, IKRig& rig, std::string* error = nullptr);

/// False with "a mirror table needs a \"pairs\" list" (target unchanged).
bool mirrorTableFromJson(MirrorTable& table, const nlohmann::json& value, std::string* error = nullptr);
nlohmann::json mirrorTableToJson(const MirrorTable& table);
bool readMirrorTableFile(MirrorTable& table, const std::string& path, std::string* error = nullptr);
bool writeMirrorTableFile(const MirrorTable& table, const std::string& path, std::string* error = nullptr);
std::shared_ptr<const MirrorTable> loadMirrorTable(const std::string& path);

/// Empties the skeleton, IK rig, mirror table and retargeter caches and the
/// record of clip files added to models (not the automatic rigs). Main thread.
void clearAnimationAssetCaches();

} // namespace Anim
