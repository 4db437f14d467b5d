// The built-in templates. Each row names what the template's generated
// project holds; the ids are the keys every other part of project creation
// uses (level names, content, settings), so they never change. The catalogue
// is stored in a fixed order; display order comes from the weights.

#include "tools/project/ProjectTemplates.h"

#include <cstring>

namespace Projects {

namespace {

std::vector<BuiltinTemplate> makeCatalogue() {
    return {
        {"Blank", "Blank", "Games",
         "An empty project: a floor under the sky and the sun, and a Player Start. On Play a free camera flies "
         "through the level, steered with WASD and the mouse.",
         {"Sky, sun, height fog, post process", "Floor with a grid", "Player Start", "Free camera on Play"},
         10},
        {"FirstPerson", "First Person", "Games",
         "A first-person game: the camera is the player's eyes. Walk with WASD, look with the mouse, jump with "
         "Space, and shoot balls with the left mouse button to knock the crates over.",
         {"Character with a first-person camera", "A gun made of nodes (Kelmor Graph): fire shoots physics balls",
          "Crates that fall", "Input map: move, look, jump, sprint, fire"},
         20},
        {"ThirdPerson", "Third Person", "Games",
         "A third-person game: the camera follows the player on a spring arm. Run, jump and climb the blocks, "
         "stairs and ramp of the arena; the mannequin animates with foot IK and leans into turns.",
         {"Character with a spring-arm camera", "Motion-captured locomotion, foot IK",
          "Arena with blocks, stairs, ramp", "Physics crates",
          "Motion Matching ready (Details > Animation Graph > Enabled)"},
         30},
        {"TopDown", "Top Down", "Games",
         "A top-down game: the camera looks down on the player from above. A click on the ground walks the "
         "character there past the walls (navigation mesh), holding the button leads him with the cursor, and "
         "WASD works too.",
         {"Character with a top-down camera", "Click to move (navigation mesh)", "Hold to follow the cursor",
          "Arena with walls and pillars"},
         40},
        {"UserInterface", "User Interface", "Games",
         "A game whose main menu and HUD are made in the UI Editor: Play, Options (a slider, a check box, a text "
         "box, a list), a score and an energy bar that follow the game, and animations, all in two widget files "
         "and one Lua script.",
         {"Main menu and HUD as widget files (.kui)", "Lua: UI.create, on_clicked, set_text, play", "UI animations",
          "Mouse, keyboard and gamepad", "Coins to collect"},
         50},
        {"Multiplayer", "Multiplayer", "Games",
         "An online third-person game: host a game, find the games on the local network and join one (Tab opens "
         "the menu). The server decides every player's movement; each game predicts its own pawn and is "
         "corrected by the server. The same project is its own dedicated server when started with -server.",
         {"Menu in Lua: host, find (LAN), join", "Server-authoritative movement with prediction",
          "A platform moved by the server, replicated", "Replicated variable with OnRep", "Dedicated server: -server"},
         50},
        {"Puzzle2D", "2D Puzzle", "Games",
         "A 2D game for phones and PCs on a board of coloured blocks: tapping a group of two or more blocks of one "
         "colour clears it, the blocks above fall and new ones come in. Each level asks for a number of blocks of "
         "one colour within a number of moves. Sprites, an orthographic camera, touch (the mouse on a PC) and a "
         "game in Lua.",
         {"Sprites from a sprite sheet (made in code)", "Orthographic 2D camera", "Tap / click picking of sprites",
          "Lua game: groups, falling, refill, score, level goals", "Touch, safe area, save on pause"},
         50},
        {"Platformer2D", "2D Platformer", "Games",
         "A side-scrolling 2D game on the 2D physics: a hero runs and jumps over a tile map, pushes crates, "
         "collects coins and reaches the flag. A Camera 2D follows him inside the level while the sky, the clouds "
         "and the hills move by parallax. Keyboard (A / D or the arrows, Space) and gamepad; the game is in Lua.",
         {"Tile map level with collision", "Rigid Body 2D hero (a capsule that never turns), crates to push",
          "Jump with coyote time and a jump buffer", "Coins (2D triggers), a goal flag, falling into a pit",
          "Camera 2D: follow, smoothing, limits", "Parallax sky, clouds and hills"},
         50},
        {"TopDown2D", "2D Top Down", "Games",
         "A top-down 2D adventure: the hero walks a tile meadow with a pond, ruined walls and trees on a Y-sorted "
         "layer (behind a tree's crown, in front of its trunk), collects gems that burst into sparks and keeps "
         "away from slimes that find their way to him. WASD or the arrows and the gamepad; the game is in Lua.",
         {"Tile map meadow with water and walls that stop him", "Character Body 2D hero with no up (top-down)",
          "Y-sorted sorting layer: trees, rocks, slimes, the hero",
          "Slimes: Navigation Region 2D, Navigation Agents 2D with avoidance",
          "Gems (2D triggers) with a Particles 2D burst", "Camera 2D: follow, smoothing, limits"},
         50},
        {"Shooter", "Shooter", "Games",
         "A third-person shooter on the engine's gameplay framework: health and a shield, weapons with magazines, "
         "spread and recoil, pickups, chests and loot, two combat bots (perception, a behaviour tree, cover), a "
         "building area (walls, floors, ramps, roofs) and a safe zone that closes in. Generic content, with the "
         "rules and the HUD in one Lua script.",
         {"Health, shield, Dash ability", "Hitscan and projectile weapons, reload, aim down sights",
          "Combat bots with perception and cover", "Pickups, chests, loot spawners", "Grid building with collapse",
          "Shrinking safe zone with phases", "Input map: fire, aim, reload, build, slots"},
         45},
        {"BattleTavrok", "Battle Tavrok", "Games",
         "An online last-player-standing match for many players and bots: a lobby, a drop from a ship that "
         "crosses the field (jump, glide down), a safe zone that closes in phase by phase, loot in houses and "
         "chests, weapons, building and edits, cars with seats, a pool to swim in and ladders. It runs as a game "
         "for one, on a listen server and on a dedicated server, with bots in the empty places; generic content, "
         "with the rules and the HUD in Lua.",
         {"Lobby and match flow, last one standing", "Drop from a moving carrier, gliding", "Shrinking safe zone",
          "Loot, weapons, building and edits", "Bots fill the empty slots",
          "Listen and dedicated server, predicted movement and lag-compensated shots",
          "Crouch, slide, mantle, swim, ladders", "Cars with passenger seats"},
         46},
        {"VR", "Virtual Reality", "Games",
         "A VR game for a headset through OpenXR: teleport with a thumbstick, snap turn with the right one, pick "
         "up the cubes and balls with the grip and throw them. Play > VR Preview plays it on the headset; without "
         "a headset it plays with a free camera.",
         {"VR pawn: teleport arc and marker, snap turn", "Grab and throw physics bodies with the controllers",
          "Motion controllers as Enhanced Input keys (XR_Right_Trigger...)", "Lua: XR.haptic, XR.controller_pose",
          "Project Settings > XR"},
         47},
        {"Showcase", "Showcase", "Samples",
         "The engine's demo level: materials, lights and the global illumination room, a fox that follows you, a "
         "guard on patrol, coins and a jump pad in Lua, a cinematic, sounds and physics.",
         {"Materials and lights", "Global illumination room", "AI: follow, patrol", "Lua gameplay: coins, jump pad",
          "Sequencer cinematic"},
         90},
    };
}

struct MapName {
    const char* id;
    const char* map;
};

constexpr MapName kMapNames[] = {
    {"FirstPerson", "FirstPersonMap"},   {"ThirdPerson", "ThirdPersonMap"},
    {"TopDown", "TopDownMap"},           {"UserInterface", "UserInterfaceMap"},
    {"Multiplayer", "MultiplayerMap"},   {"Puzzle2D", "PuzzleBoard"},
    {"Platformer2D", "PlatformerLevel"}, {"TopDown2D", "MeadowLevel"},
    {"Shooter", "ShooterMap"},           {"BattleTavrok", "BattleTavrokMap"},
    {"VR", "VRMap"},                     {"Showcase", "Showcase"},
};

struct View {
    const char* ids; ///< space-separated template ids the row serves
    float eye[3];
    float target[3];
    float fieldOfView;
};

constexpr View kViews[] = {
    {"ThirdPerson Multiplayer UserInterface", {1.3f, 2.15f, 15.8f}, {-0.2f, 1.15f, 4.0f}, 60.0f},
    {"FirstPerson", {0.0f, 1.62f, 15.0f}, {0.0f, 1.1f, -4.0f}, 70.0f},
    {"TopDown", {-2.5f, 7.26f, 17.97f}, {-2.5f, 0.9f, 14.0f}, 55.0f},
    {"Shooter", {1.3f, 2.15f, 33.8f}, {-0.5f, 1.2f, 20.0f}, 60.0f},
    {"BattleTavrok", {18.0f, 14.0f, 75.0f}, {0.0f, 2.0f, 30.0f}, 60.0f},
    {"Showcase", {9.5f, 4.2f, 10.5f}, {-0.5f, 0.9f, 0.0f}, 60.0f},
    {"Puzzle2D", {0.0f, -0.2f, 17.5f}, {0.0f, -0.2f, 0.0f}, 40.0f},
    {"VR", {0.0f, 1.6f, 4.0f}, {0.0f, 0.9f, 0.0f}, 90.0f},
    {"Platformer2D", {10.4f, 6.5f, 20.0f}, {10.4f, 6.5f, 0.0f}, 36.0f},
    {"TopDown2D", {10.7f, 6.0f, 20.0f}, {10.7f, 6.0f, 0.0f}, 34.0f},
};

constexpr View kDefaultView = {"", {0.0f, 2.0f, 14.0f}, {0.0f, 1.45f, 0.0f}, 65.0f};

bool rowServes(const char* ids, const std::string& id) {
    const char* start = ids;
    while (*start) {
        const char* end = std::strchr(start, ' ');
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        if (id.size() == length && id.compare(0, length, start, length) == 0)
            return true;
        if (!end)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace

const std::vector<BuiltinTemplate>& builtinTemplates() {
    static const std::vector<BuiltinTemplate> catalogue = makeCatalogue();
    return catalogue;
}

std::string templateMapName(const std::string& id) {
    for (const MapName& row : kMapNames)
        if (id == row.id)
            return row.map;
    return "Main";
}

void templateView(const std::string& id, float eye[3], float target[3], float& fieldOfView) {
    const View* chosen = &kDefaultView;
    for (const View& row : kViews)
        if (rowServes(row.ids, id)) {
            chosen = &row;
            break;
        }
    for (int i = 0; i < 3; ++i) {
        eye[i] = chosen->eye[i];
        target[i] = chosen->target[i];
    }
    fieldOfView = chosen->fieldOfView;
}

} // namespace Projects
