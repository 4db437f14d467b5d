#pragma once
/// The lobby's 3D stage behind the lobby screens: the hero on a glowing pad, three party pads, a dark lawn, three
/// stage spot lights and an under light, the equipped pet beside the hero, and a camera that glides to the framing
/// of the open lobby tab. The hero idles, fidgets now and then, and plays the emotes the screens request, with
/// short cross-fades between clips.
///
/// The application owns the lobby scene and one `Lobby` (the stage's state); `build` fills the scene once at
/// start-up, `frame` updates it on every frame without a match. The screens set `tab`, the previews, `heroYaw`,
/// `zoom` and `requestedEmote`; the application renders the scene with `camera`. Main thread.

#include "game/data/Catalog.h"
#include "scene/Scene.h"

#include <glm/vec3.hpp>

#include <functional>
#include <random>
#include <string>
#include <vector>

class ModelAsset;
struct Pose;

namespace tavrok {

/// Lobby tabs.
enum LobbyTab : int { TabPlay = 0, TabLocker = 1, TabItemShop = 2, TabPass = 3, TabCareer = 4 };

/// The camera the lobby scene is drawn with.
struct LobbyCamera {
    glm::vec3 position{0.0f};
    float pitch = 0.0f; ///< degrees
    float yaw = 0.0f; ///< degrees
    float fov = 45.0f; ///< degrees
    float nearPlane = 0.05f; ///< metres
    float farPlane = 300.0f; ///< metres
};

/// The hero's clip choice: idle, fidgets, requested emotes, and cross-fades. Kept apart from the scene so that it
/// runs on any model with clips.
struct HeroClips {
    int current = -1; ///< clip playing; -1 = choose again
    int previous = -1; ///< clip fading out; -1 = none
    float clipTime = 0.0f; ///< seconds into the current clip
    float previousClipTime = 0.0f; ///< where the previous clip is held during the fade
    float fadeWeight = 1.0f; ///< 1 = no fade running
    float idleTimer = 6.0f; ///< seconds until the next fidget may start
    std::mt19937 generator{12345u}; ///< fidget choice and timer; nothing else draws from it

    /// One step: `requestedEmote` (-1 none) is consumed; `emoteMusic` is told the emote number that starts
    /// and -1 when an emote ends. Writes the hero's pose.
    void update(float dt, const ModelAsset& model, const std::vector<std::string>& emotes, int& requestedEmote,
                bool playTab, const std::function<void(int)>& emoteMusic, Pose& pose);
    /// How long the clip plays before the hero returns to idle, seconds.
    static float endTimeOf(const std::string& name, float duration);
    static bool loops(const std::string& name);

private:
    void fadeTo(int clip);
};

class Lobby {
public:
    // --- set by the screens ---------------------------------------------------------------------------------
    int tab = TabPlay;
    std::string previewOutfit; ///< item shop preview; empty = the settings' outfit
    std::string previewPet; ///< item shop preview; empty = the profile's pet
    float heroYaw = 8.0f; ///< degrees
    float zoom = 1.0f; ///< camera distance factor
    int requestedEmote = -1; ///< emote number; -1 none

    // --- state --------------------------------------------------------------------------------------------------
    entt::entity hero = entt::null;
    std::vector<entt::entity> partyPads; ///< the nine actors of the three party pads
    HeroClips clips;
    glm::vec3 cameraPosition{0.0f};
    glm::vec3 cameraTarget{0.0f};
    LobbyCamera camera;
    /// The application's emote music: the emote number to start, -1 to stop. May be empty.
    std::function<void(int)> playEmoteMusic;
    /// The match's pet animation (the application keeps the pet's state): the scene, the look, the owner's
    /// position and forward direction, whether the pet shows, dt. May be empty (no pet).
    std::function<void(Scene&, const PetLook&, const glm::vec3&, const glm::vec3&, bool, float)> animatePet;

    /// Clears the scene and builds the stage; LOBBY_SKY, LOBBY_AMB, LOBBY_SUN, LOBBY_FOG and LOBBY_SPOT override
    /// its lighting.
    void build(Scene& scene, const std::string& assetRoot);
    /// One update: the hero's model and clips, the pet, the party pads, the camera and the scene's particles.
    /// `outfit` is the settings' outfit, `pet` the profile's pet id.
    void frame(Scene& scene, float dt, const Catalog& catalog, const std::string& outfit, const std::string& pet);
    /// The party pads shown on PLAY only, the camera glided toward the tab's framing, and the focal distance.
    void placeStage(Scene& scene, float dt);

    /// Adds one spot light actor aimed at (0, targetHeight, 0).
    static entt::entity addStageLight(Scene& scene, const glm::vec3& position, float targetHeight,
                                      const glm::vec3& colour, float intensity, float radius, float outerAngle);
    /// Adds one pad of three actors (disc, ring, glow); party pads join `partyPads`.
    void addPad(Scene& scene, const std::string& assetRoot, const glm::vec3& position, float size, float glow,
                bool party);

private:
    void updateHero(Scene& scene, float dt, const Catalog& catalog, const std::string& outfit);
};

/// A leading decimal number of an environment variable; a text without one gives 0, an unset one `fallback`.
float lobbyEnvironmentValue(const char* name, float fallback);

} // namespace tavrok
