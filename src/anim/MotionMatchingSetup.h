#pragma once
/// The motion-matching set-up made in code: the pose search database's file
/// form and writer, and the default motion-matching animation graph (the
/// locomotion graph with its ground node searching a database). Any thread;
/// nothing shared.

#include "anim/AnimGraphRecords.h"
#include "anim/AnimRigRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace Anim {

/// The ".kposedb" object (type "pose_search_database"): every top-level key;
/// a clip's keys only where they differ from the reader's defaults.
nlohmann::json poseSearchDatabaseToJson(const PoseSearchDatabase& database);

/// Writes the database's object through writeJsonFile (one tab a level, a
/// final newline, safe replacement). False with the reason in `error`.
bool savePoseSearchDatabase(const PoseSearchDatabase& database, const std::string& path,
                            std::string* error = nullptr);

/// The graph "MotionMatching": the locomotion graph for "Idle", "Walk",
/// "Run" and `jumpClip` (walk 1.3, run 3.1 metres a second) with a float
/// parameter "direction", its node 1 ("Ground") made a motion-matching node
/// that searches `databasePath` (kept as given).
Graph defaultMotionMatchingGraph(const std::string& databasePath, const std::string& jumpClip);

} // namespace Anim
