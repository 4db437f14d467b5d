#pragma once
/// The components that carry an actor's gameplay settings: gameplay tags (`TagsComponent`), replication
/// (`ReplicatedComponent`), a behaviour tree (`BehaviorTreeComponent`), a volume that notices who enters
/// (`TriggerComponent`), something a player can use (`InteractableComponent`), a box whose lid opens
/// (`OpenableComponent`) and wandering (`WanderAIComponent`). The script component, which holds a JSON object,
/// is in scene/ScriptComponent.h. Plain values in the scene's registry, used by the thread that owns the scene.
/// Members after the stored settings are play state that the game world and the network keep and no file holds.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct TagsComponent {
    std::vector<std::string> tags; ///< dotted names such as "Weapon.Rifle"
};

struct ReplicatedComponent {
    bool replicates = true;
    bool replicateMovement = true;
    float netUpdateFrequency = 20.0f; ///< sends per second
    float netCullDistance = 300.0f; ///< metres
    bool alwaysRelevant = false;
    bool onlyRelevantToOwner = false;
    float netPriority = 1.0f;
    std::uint8_t dormancy = 0; ///< 0 to 2
    std::int32_t netState = 0; ///< kept by the network layer; never stored
    std::string netOwner; ///< kept by the network layer; never stored
};

struct BehaviorTreeComponent {
    std::string tree; ///< behaviour-tree file; empty: none runs
    bool enabled = true;
    float interval = 0.1f; ///< seconds between two runs
};

struct TriggerComponent {
    enum : std::int32_t { ShapeBox = 0, ShapeSphere = 1 };

    std::int32_t shape = ShapeBox;
    glm::vec3 size{4.0f, 3.0f, 4.0f}; ///< box: full size; sphere: x is the radius (metres, times the scale)
    std::string tag; ///< empty: characters and simulated bodies count; else actors holding exactly this tag
    bool enabled = true;
    bool once = false; ///< the first entry turns `enabled` off
    std::int32_t measure = 1; ///< 0: the position point counts; else the collision shape
    std::vector<entt::entity> inside; ///< the actors inside at the last update; play state
};

struct InteractableComponent {
    std::string prompt = "Use";
    float holdSeconds = 0.0f; ///< 0 fires on the press
    float reach = 2.5f; ///< metres
    bool enabled = true;
    bool once = false;
};

struct OpenableComponent {
    std::int32_t axis = 1; ///< 0 x, 1 y, 2 z: the axis across which the box is cut into body and lid
    float rim = 0.5f; ///< position of the cut along that axis
    glm::vec3 hinge{0.0f, 0.5f, -0.3f}; ///< the point the lid turns about
    glm::vec3 hingeAxis{1.0f, 0.0f, 0.0f};
    float angle = -105.0f; ///< degrees
    float seconds = 0.35f; ///< time to open or close
};

struct WanderAIComponent {
    float radius = 6.0f; ///< metres around the starting point
    float walkSpeed = 0.9f;
    float runSpeed = 2.6f;
    std::string idleClip = "Survey";
    std::string walkClip = "Walk";
    std::string runClip = "Run";
    float animWalkSpeed = 0.9f; ///< ground speed the walking clip shows
    float animRunSpeed = 2.6f;

    // Play state, kept by the game world.
    glm::vec3 home{0.0f}; ///< position when play began
    float nextWanderTimer = 1.0f; ///< seconds until the next destination
    float speed = 0.0f;
    float yaw = 0.0f;
    std::uint32_t randomState = 12345;
    std::vector<glm::vec3> pathPoints;
    std::uint64_t pathIndex = 0;
    bool moveRequested = false; ///< a script or behaviour tree ordered a move; wandering waits
    float animSpeed = 0.0f;
    glm::vec3 lastPosition{0.0f};
    float targetSpeed = 0.0f; ///< speed of the current walk; 0 while standing
    glm::vec3 destination{0.0f}; ///< last point of the current walk; on a client, the previous frame's position
};
