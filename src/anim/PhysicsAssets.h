#pragma once
/// Physics asset files (".kphys") through a process-wide cache: each path is
/// read once per run, failures are kept as null and logged once under
/// "LogAsset". The record, its file form and its checks are members of
/// Anim::PhysicsAsset (AnimRigRecords.h). Main thread only.

#include "anim/AnimRigRecords.h"

#include <memory>
#include <string>

namespace Anim {

/// The shared asset of a path (resolved with Assets::resolvePath); null for
/// an empty path or a file that does not load.
std::shared_ptr<const PhysicsAsset> loadPhysicsAsset(const std::string& path);
/// Empties the path cache (and the per-model cache of automatic assets).
void clearPhysicsAssetCaches();

} // namespace Anim
