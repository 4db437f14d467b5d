// The generated fighters: every outfit the store sells exists and carries every bone of the game's skeleton
// map; the animation library holds every clip of the fighter clip table, the lobby's and every store emote's.

#include "GameFolderFixture.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"

#include <nlohmann/json.hpp>

namespace {

std::vector<std::string> skeletonMapBones() {
    std::vector<std::string> bones = {"pelvis", "spine_01", "spine_02", "spine_03", "neck_01", "head"};
    for (const char* side : {"_l", "_r"}) {
        for (const char* base : {"thigh", "calf", "foot", "ball", "clavicle", "upperarm", "lowerarm", "hand"})
            bones.push_back(std::string(base) + side);
        for (const char* finger : {"index", "middle", "ring", "pinky", "thumb"})
            for (const char* segment : {"_01", "_02", "_03"})
                bones.push_back(std::string(finger) + segment + side);
    }
    return bones;
}


} // namespace

TEST_F(GameFolderTest, OutfitsCarryEveryBoneOfTheSkeletonMap) {
    int outfits = 0;
    for (const nlohmann::json& item : GameFolder::storeItems(folder())) {
        if (item["type"] != "skin")
            continue;
        ++outfits;
        std::string path = (folder() / "assets/tavrok/characters" / (item["id"].get<std::string>() + ".glb")).string();
        ModelAsset model;
        ASSERT_TRUE(model.loadGltf(path, 0)) << path;
        for (const std::string& bone : skeletonMapBones())
            EXPECT_GE(model.findNode(bone), 0) << path << ": " << bone;
        ASSERT_EQ(model.skins.size(), 1u);
        EXPECT_TRUE(model.meshes[0].parts[0].mesh->skinned);
        // A fighter stands about 1.8 m tall on the ground, facing +z.
        EXPECT_NEAR(model.boundsMin.y, 0.0f, 0.1f) << path;
        EXPECT_NEAR(model.boundsMax.y, 1.8f, 0.15f) << path;
    }
    EXPECT_GE(outfits, 1);
    EXPECT_TRUE(std::filesystem::exists(folder() / "assets/tavrok/characters/hero_vanguard.glb"));
}

TEST_F(GameFolderTest, AnimationLibraryHoldsEveryClipTheGamePlays) {
    ModelAsset library;
    ASSERT_TRUE(library.loadGltf((folder() / "assets/tavrok/characters/tavrok_anims.glb").string(), 0));
    std::vector<std::string> wanted = {
        "idle", "jog", "sprint", "walk_back", "strafe_l", "strafe_r", "crouch_idle", "crouch_walk", "idle_rifle",
        "idle_pistol", "fire_rifle", "fire_pistol", "reload_rifle", "reload_pistol", "jump_air", "freefall", "glide",
        "swim", "swim_idle", "harvest", "consume", "throw", "death_a", "death_b", "death_c", "jump_land", "pickup",
        "open_chest", "emote_foldarms", "emote_nod", "emote_wave", "emote_dance", "emote_victory", "emote_clap",
        "emote_dab", "emote_charleston", "emote_moonwalk", "emote_fistpump"};
    for (const nlohmann::json& item : GameFolder::storeItems(folder()))
        if (item["type"] == "emote")
            wanted.push_back(item["data"].value("anim", item["id"].get<std::string>()));
    for (const std::string& clip : wanted) {
        int32_t index = library.findClip(clip);
        ASSERT_GE(index, 0) << clip;
        EXPECT_GT(library.clips[size_t(index)].duration, 0.1f) << clip;
    }
    // A looping clip ends in its first pose.
    int32_t idle = library.findClip("idle");
    Pose start = library.restPose(), end = library.restPose();
    library.sampleClip(idle, 0.0f, start, false);
    library.sampleClip(idle, library.clips[size_t(idle)].duration, end, false);
    for (size_t i = 0; i < start.rotations.size(); ++i)
        EXPECT_NEAR(glm::dot(start.rotations[i], end.rotations[i]), 1.0f, 1e-4f) << i;
}
