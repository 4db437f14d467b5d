#pragma once
/// Retargeters: how animation moves from one skeleton (the source) to
/// another (the target). A retargeter holds an IK rig for each side, pairs
/// chains of the one with chains of the other, names reference-pose offsets
/// for both skeletons and says how the root's translation carries over.
///
/// The record and its JSON file ("type": "retargeter") are read and written
/// by the functions below; `RetargetContext` is what a retargeter prepares
/// for one pair of models to transfer poses and bake clips. Editor and tool
/// entry points: main thread for the cached loader, any thread for the
/// rest on data that thread owns. A context points at its two models (not
/// owned): it stays valid while both live and are not changed.

#include "anim/AnimRigRecords.h"
#include "assets/model/Model.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Anim {

/// Bone name to a rotation offset (x, y, z, w) applied after the bone's rest rotation.
using PoseOffsets = std::map<std::string, glm::vec4>;

struct Retargeter {
    /// A chain of the source rig that drives a chain of the target rig.
    struct ChainMap {
        std::string source; ///< chain name in the source rig
        std::string target; ///< chain name in the target rig
        bool ik = false; ///< finish the target chain with two-bone IK
        /// Where the IK goal lies: 1 where the source chain's end moved to
        /// (scaled), 0 at the source chain's reach from the target chain's
        /// start, blended in between; outside 0..1 the nearer end.
        float blendToSource = 1.0f;
    };

    std::string name;
    IKRig source; ///< rig of the skeleton the clips come from
    IKRig target; ///< rig of the skeleton that receives them
    std::vector<ChainMap> chains; ///< in file order
    PoseOffsets sourcePose; ///< reference-pose offsets of the source skeleton
    PoseOffsets targetPose; ///< reference-pose offsets of the target skeleton
    bool rootTranslation = true; ///< the target root follows the source root's movement, scaled
    float scale = 1.0f; ///< multiplies the measured translation scale

    /// The model's rest pose with this side's offsets applied (entries that
    /// name no node are ignored).
    Pose referencePose(const ModelAsset& model, bool isSource) const;
    /// Transfers one source pose onto the target model through a context
    /// made for this call.
    void retargetPose(const ModelAsset& sourceModel, const Pose& sourcePose, const ModelAsset& targetModel,
                      Pose& out) const;
    /// Bakes the source model's clip onto the target model at
    /// `framesPerSecond`. False with "no such clip", "no chains are mapped"
    /// or "the clip is too long to bake"; `out` is untouched then.
    bool retargetClip(const ModelAsset& sourceModel, int32_t clip, const ModelAsset& targetModel, float framesPerSecond,
                      ::AnimClip& out, std::string* error = nullptr) const;
    /// Replaces `chains` by the target rig's chains that have a namesake in
    /// the source rig, IK for goal-driven chains whose name contains "Leg".
    void autoMapChains();
    /// Replaces `targetPose` by the offsets that turn the target's mapped
    /// chains to point along the source's reference chains.
    void alignTargetPose(const ModelAsset& sourceModel, const ModelAsset& targetModel);
};

/// What a retargeter prepares for one source and one target model.
struct RetargetContext {
    /// A target chain finished with two-bone IK after the rotations transfer.
    struct IKChain {
        int32_t sourceStart = -1; ///< first bone of the source chain
        int32_t sourceEnd = -1; ///< last bone of the source chain
        int32_t targetRoot = -1; ///< first bone of the target chain
        int32_t targetMid = -1; ///< its middle bone, bones[(m - 1) / 2]
        int32_t targetEnd = -1; ///< its last bone
        float lengthRatio = 1.0f; ///< target chain length / source chain length
        float blendToSource = 1.0f;
    };

    const ModelAsset* source = nullptr; ///< not owned
    const ModelAsset* target = nullptr; ///< not owned
    std::vector<int32_t> sourceOrder, targetOrder; ///< parents before children
    Pose sourceReference, targetReference; ///< the reference poses (local transforms)
    std::vector<glm::vec4> sourceReferenceRotations, targetReferenceRotations; ///< model space
    std::vector<glm::mat4> sourceReferenceMatrices, targetReferenceMatrices; ///< model space
    std::vector<int32_t> boneMap; ///< per target node: the source node driving it, or -1
    int32_t sourceRoot = -1, targetRoot = -1; ///< the rigs' root bones, -1 when missing
    float translationScale = 1.0f; ///< source-to-target translation scale
    std::vector<IKChain> ikChains; ///< in chain-mapping order
    bool ready = false;

    /// Fills the context for the two models; returns `translationScale`.
    float prepare(const Retargeter& retargeter, const ModelAsset& sourceModel, const ModelAsset& targetModel);
    /// One source pose (sized to the source's nodes) onto the target model;
    /// `out` is resized to the target's nodes.
    void retargetPose(const Retargeter& retargeter, const Pose& sourcePose, Pose& out) const;
};

/// {"name": [x, y, z, w], ...}.
nlohmann::json poseMapToJson(const PoseOffsets& map);
/// Adds each member of an object; a value that is not four numbers of
/// length above 1e-6 reads as the identity.
void poseMapFromJson(const nlohmann::json& document, PoseOffsets& map);

nlohmann::json retargeterToJson(const Retargeter& retargeter);
/// False with "a retargeter needs a source and a target rig" (retargeter
/// unchanged), the rig reader's text, or the JSON library's text for a value
/// of the wrong kind. Never throws.
bool retargeterFromJson(Retargeter& retargeter, const nlohmann::json& document, std::string* error = nullptr);
bool readRetargeterFile(Retargeter& retargeter, const std::string& path, std::string* error = nullptr);
bool writeRetargeterFile(const Retargeter& retargeter, const std::string& path, std::string* error = nullptr);
/// The shared retargeter of a path (resolved with Assets::resolvePath),
/// read once per run; null for an empty path or a file that does not read
/// (logged once under "LogAsset"). Emptied by clearAnimationAssetCaches.
/// Main thread.
std::shared_ptr<const Retargeter> loadRetargeter(const std::string& path);
/// Empties the retargeter cache (clearAnimationAssetCaches calls it).
void clearRetargeterCache();

} // namespace Anim
