// Template content. The input map file is made by borrowing the running
// map: it is copied, reset to the defaults, changed for the template, turned
// into text and put back by a guard, so the editor's own bindings survive
// even when a step throws. Settings are plain JSON writes.

#include "tools/project/templates/TemplateContent.h"

#include "tools/project/templates/SpritePainters.h"

#include "anim/MotionMatchingSetup.h"
#include "core/Log.h"
#include "core/input/InputMap.h"
#include "scene/PhysicsComponents.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace Projects {

namespace {

/// Puts the process-wide input map back as it was when the guard was made.
class InputMapRestore {
public:
    InputMapRestore() : saved_(InputMap::actions()) {}
    ~InputMapRestore() { InputMap::actions() = saved_; }
    InputMapRestore(const InputMapRestore&) = delete;
    InputMapRestore& operator=(const InputMapRestore&) = delete;

private:
    std::vector<InputMap::Action> saved_;
};

void rebind(const char* action, const std::vector<std::string>& controls) {
    InputMap::Action* found = InputMap::find(action);
    if (!found)
        return;
    found->bindings.clear();
    for (const std::string& text : controls) {
        InputMap::Binding binding;
        if (InputMap::parseControl(text, binding))
            found->bindings.push_back(binding);
    }
}

void addShooterActions(bool withEdit) {
    addTemplateInputAction("fire", {"Mouse1", "PadRT"});
    addTemplateInputAction("aim", {"Mouse2", "PadLT"});
    addTemplateInputAction("reload", {"R", "PadX"});
    addTemplateInputAction("build", {"Q", "PadY"});
    addTemplateInputAction("next_piece", {"F", "PadRB"});
    addTemplateInputAction("next_material", {"G", "PadLB"});
    for (char digit = '1'; digit <= '5'; ++digit)
        addTemplateInputAction(std::string("slot") + digit, {std::string(1, digit)});
    if (withEdit)
        addTemplateInputAction("edit", {"T", "PadDown"});
    rebind("ragdoll", {"B"});
    rebind("interact", {"E", "PadA"});
}

/// The template's input map as file text.
std::string templateInputMap(const std::string& id) {
    InputMapRestore restore;
    InputMap::defaults();
    if (id == "FirstPerson")
        addTemplateInputAction("fire", {"Mouse1", "PadRB"});
    else if (id == "TopDown")
        addTemplateInputAction("set_destination", {"Mouse1"});
    else if (id == "Shooter" || id == "BattleTavrok")
        addShooterActions(id == "BattleTavrok");
    return InputMap::toJson();
}

/// The mannequin's pose search database; in-place speeds follow the
/// character's default speeds.
Anim::PoseSearchDatabase mannequinDatabase() {
    const CharacterComponent character;
    Anim::PoseSearchDatabase database;
    database.name = "MannequinLocomotion";
    database.model = "Mannequin";
    database.sampleRate = 30.0f;
    database.times = {-0.33f, 0.33f, 0.66f, 1.0f};
    database.positionWeight = 2.0f;
    database.facingWeight = 1.5f;
    database.bones = {{"LeftFoot", 1.0f, 1.0f}, {"RightFoot", 1.0f, 1.0f}, {"Hips", 0.0f, 1.0f}};
    const std::pair<const char*, float> clips[] = {{"Idle", -1.0f},
                                                   {"IdleLook", -1.0f},
                                                   {"Walk", character.walkSpeed},
                                                   {"Run", character.runSpeed},
                                                   {"Sprint", character.sprintSpeed}};
    for (const auto& [name, speed] : clips) {
        Anim::PoseSearchDatabase::Clip clip;
        clip.clip = name;
        clip.tags = {"Stand"};
        clip.inPlaceSpeed = speed;
        database.clips.push_back(std::move(clip));
    }
    return database;
}

void writeMotionMatching(const fs::path& folder) {
    const fs::path animations = folder / "Content" / "Animations";
    std::error_code ignored;
    fs::create_directories(animations, ignored);
    std::string error;
    if (!Anim::savePoseSearchDatabase(mannequinDatabase(), (animations / "MotionMatching.kposedb").string(), &error))
        Log::print(1, "LogProject", "Third Person: %s", error.c_str());
    Anim::Graph graph = Anim::defaultMotionMatchingGraph("Content/Animations/MotionMatching.kposedb", "JumpLoop");
    graph.model = "Mannequin";
    const int32_t index = graph.nodeIndex(1);
    if (index >= 0) {
        Anim::Graph::Node& search = graph.nodes[static_cast<size_t>(index)];
        search.tags = "Stand";
        search.rateMin = 0.6f;
        search.rateMax = 2.2f;
    }
    error.clear();
    if (!graph.save((animations / "MotionMatching.kanim").string(), &error))
        Log::print(1, "LogProject", "Third Person: %s", error.c_str());
}

} // namespace

void addTemplateInputAction(const std::string& name, const std::vector<std::string>& controls) {
    InputMap::Action action;
    action.name = name;
    for (const std::string& text : controls) {
        InputMap::Binding binding;
        if (InputMap::parseControl(text, binding))
            action.bindings.push_back(binding);
    }
    InputMap::actions().push_back(std::move(action));
}

void writeTemplateContent(const std::string& id, const std::string& folder) {
    const fs::path file = fs::path(folder) / "Config" / "InputMap.json";
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const std::string text = templateInputMap(id) + "\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    const std::string sprites = (fs::path(folder) / "Content" / "Sprites").string();
    if (id == "Puzzle2D")
        paintPuzzleSprites(sprites);
    else if (id == "Platformer2D")
        paintPlatformerSprites(sprites);
    else if (id == "TopDown2D")
        paintTopDownSprites(sprites);
    if (id == "ThirdPerson")
        writeMotionMatching(folder);
}

void applyTemplateSettings(const std::string& id, nlohmann::json& settings) {
    if (id == "VR") {
        settings["xr"] = {{"enabled", true},         {"startInVR", true},        {"trackingOrigin", "Floor"},
                          {"renderScale", 1.0},      {"snapTurnDegrees", 45.0},  {"smoothTurnSpeed", 120.0},
                          {"teleportRange", 12.0},   {"mirror", true}};
    } else if (id == "TopDown2D") {
        settings["ySortedLayers"] = nlohmann::json::array({1});
    } else if (id == "Puzzle2D") {
        settings["targetPlatform"] = "Mobile";
        settings["mobile"] = {{"orientation", "Portrait"},
                              {"mouseAsTouch", true},
                              {"safeArea", nlohmann::json::array({0, 0, 0, 0})}};
    }
}

} // namespace Projects
