#pragma once
/// The crowd's plain records that the game AI writes and the renderer reads:
/// a model's clips baked into skinning matrices (`BakedAnimation`), the
/// per-agent instance record (`CrowdInstance`, laid out as the renderer
/// uploads it) and one draw batch per agent type (`CrowdBatch`).
///
/// The crowd owns its batches and rebuilds them every tick; the renderer reads
/// them once a frame on the main thread (through its crowd source) and keeps
/// nothing but shared references to the baked animations' models until its
/// next gather.

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModelAsset;

namespace AI::Mass {

/// One requested clip of a bake.
struct BakedClip {
    std::string name; ///< the requested clip name
    int32_t firstFrame = 0; ///< first absolute frame (the frames of the clips before, added up)
    int32_t frameCount = 1; ///< at least 1
    float duration = 1.0f; ///< seconds, as baked
    float speed = 0.0f; ///< metres a second of the model's clip record; 0 for a clip the model lacks
};

/// A model's clips baked into skinning matrices, one set a frame.
struct BakedAnimation {
    std::shared_ptr<ModelAsset> model; ///< the model that was baked
    std::string name; ///< the model name the bake was asked for
    std::vector<BakedClip> clips;
    int32_t totalFrames = 0; ///< frames over all clips
    float fps = 20.0f; ///< frames a second of the bake, at least 1
    std::vector<int32_t> jointCounts; ///< per skin of the model, in its skin order
    /// Per skin: the skinning matrix of every joint for every frame, frame-major (frame F, joint k at
    /// F x jointCounts[s] + k).
    std::vector<std::vector<glm::mat4>> skinMatrices;
};

/// One drawn agent, back to back with no gaps (84 bytes).
struct CrowdInstance {
    float model[16]; ///< world matrix, column-major: translate(position) x yaw about +Y
    float frame; ///< the agent's whole baked frame
    float prevFrame; ///< the frame it showed a tick ago
    float color[3]; ///< tint, r g b
};
static_assert(sizeof(CrowdInstance) == 84, "CrowdInstance records lie back to back at 84 bytes");

/// The draw batch of one agent type (one spawner record).
struct CrowdBatch {
    std::shared_ptr<BakedAnimation> baked; ///< null when the type has no bake: nothing is drawn
    std::vector<CrowdInstance> instances; ///< rebuilt every tick
    bool castsShadow = true; ///< the agents' actors cast shadows, so crowd agents do too
};

} // namespace AI::Mass
