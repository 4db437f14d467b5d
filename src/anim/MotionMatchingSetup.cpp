// The motion-matching set-up. The database writer leaves out what the
// reader would assume anyway, so a database written from defaults stays
// short; the graph keeps everything of the locomotion graph but its ground
// node, which becomes the search.

#include "anim/MotionMatchingSetup.h"

#include "anim/AnimJson.h"
#include "anim/LocomotionGraph.h"

#include <nlohmann/json.hpp>

namespace Anim {

namespace {

nlohmann::json clipToJson(const PoseSearchDatabase::Clip& clip) {
    nlohmann::json object = {{"clip", clip.clip}};
    if (!clip.tags.empty())
        object["tags"] = clip.tags;
    if (!clip.loop)
        object["loop"] = false;
    if (clip.start != 0.0f)
        object["start"] = clip.start;
    if (clip.end >= 0.0f)
        object["end"] = clip.end;
    if (clip.inPlaceSpeed >= 0.0f)
        object["inPlaceSpeed"] = clip.inPlaceSpeed;
    if (clip.inPlaceTurn != 0)
        object["inPlaceTurn"] = clip.inPlaceTurn;
    if (clip.costBias != 0.0f)
        object["costBias"] = clip.costBias;
    if (!clip.enabled)
        object["enabled"] = false;
    return object;
}

} // namespace

nlohmann::json poseSearchDatabaseToJson(const PoseSearchDatabase& database) {
    nlohmann::json bones = nlohmann::json::array();
    for (const PoseSearchDatabase::Bone& bone : database.bones)
        bones.push_back({{"bone", bone.bone}, {"position", bone.position}, {"velocity", bone.velocity}});
    nlohmann::json clips = nlohmann::json::array();
    for (const PoseSearchDatabase::Clip& clip : database.clips)
        clips.push_back(clipToJson(clip));
    return {{"type", "pose_search_database"},
            {"name", database.name},
            {"model", database.model},
            {"sampleRate", database.sampleRate},
            {"trajectory",
             {{"times", database.times},
              {"positionWeight", database.positionWeight},
              {"facingWeight", database.facingWeight}}},
            {"bones", std::move(bones)},
            {"clips", std::move(clips)}};
}

bool savePoseSearchDatabase(const PoseSearchDatabase& database, const std::string& path, std::string* error) {
    return writeJsonFile(path, poseSearchDatabaseToJson(database), error);
}

Graph defaultMotionMatchingGraph(const std::string& databasePath, const std::string& jumpClip) {
    Graph graph = makeLocomotionGraph("Idle", "Walk", "Run", jumpClip, 1.3f, 3.1f);
    graph.name = "MotionMatching";
    graph.parameters.push_back({"direction", Graph::Float, 0.0f});
    const int32_t index = graph.nodeIndex(1);
    Graph::Node search;
    search.id = 1;
    search.kind = Graph::MotionMatching;
    search.name = "Ground";
    search.x = 40.0f;
    search.y = 60.0f;
    search.asset = databasePath;
    search.blendTime = 0.2f;
    search.rateMin = 0.75f;
    search.rateMax = 1.6f;
    if (index >= 0)
        graph.nodes[static_cast<size_t>(index)] = std::move(search);
    else
        graph.nodes.push_back(std::move(search));
    return graph;
}

} // namespace Anim
