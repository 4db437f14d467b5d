#pragma once
/// Records of the skeleton, rig, physics and motion-matching assets that
/// other subsystems read from their JSON files and hand to their runtimes.
/// Members carry the JSON keys' names and the defaults their readers start
/// from; every record owns its strings and lists by value and is shared
/// read-only once loaded.

#include <nlohmann/json_fwd.hpp>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ModelAsset;
struct Pose;
struct AnimClip;

namespace Anim {

struct Ragdoll;

/// The three node indices of a limb; -1 until found.
struct LimbBones {
    int32_t first = -1; ///< nearest the root
    int32_t middle = -1;
    int32_t last = -1;
};

struct SkeletonAsset {
    struct Socket {
        std::string name;
        std::string bone;
        glm::vec3 position{0.0f};
        glm::vec3 rotation{0.0f}; ///< Euler degrees
        glm::vec3 scale{1.0f};

        /// translation(position) * rotation(Euler degrees, X first) * scale(scale).
        glm::mat4 localMatrix() const;
    };
    struct VirtualBone {
        std::string name;
        std::string source;
        std::string target;
    };
    std::string name;
    std::string model;
    std::string clipSettings; ///< content path of the model's clip settings
    std::vector<Socket> sockets;
    std::vector<VirtualBone> virtualBones;
    std::vector<std::string> clips;
    std::map<std::string, std::string> translationRetarget; ///< bone name to mode name

    /// Index of the first socket / virtual bone with that exact name; -1 when none.
    int32_t findSocket(const std::string& socketName) const;
    int32_t findVirtualBone(const std::string& boneName) const;
    /// Model-space matrix of a socket, a virtual bone (its target bone) or a
    /// bone called `name`, from the model-space matrices of a pose.
    bool socketMatrix(const ModelAsset& model, const std::vector<glm::mat4>& matrices, const std::string& name,
                      glm::mat4& out) const;
    /// inverse(source matrix) * target matrix of the virtual bone `name`.
    bool virtualBoneMatrix(const ModelAsset& model, const std::vector<glm::mat4>& matrices, const std::string& name,
                           glm::mat4& out) const;
    /// Adds each file of `clips` to the model (replacing a clip of the same
    /// name), once per model object and path; failures log once. Main thread.
    void addClipFiles(const std::shared_ptr<ModelAsset>& model) const;
};

struct IKRig {
    struct Chain {
        std::string name, start, end, goal;
    };
    struct Goal {
        std::string name, bone;
    };
    /// A goal to reach: a position in model space with a weight.
    struct GoalTarget {
        std::string name;
        glm::vec3 position{0.0f};
        float weight = 1.0f;
    };
    std::string name;
    std::string model;
    std::string root; ///< the pelvis bone; empty = none
    std::vector<Chain> chains;
    std::vector<Goal> goals;

    /// The first chain with that exact name, or null.
    const Chain* findChain(const std::string& chainName) const;
    /// Node indices from the chain's start down to its end; empty when a
    /// bone is missing or the start is not above the end.
    std::vector<int32_t> chainBones(const ModelAsset& model, const Chain& chain) const;
    /// First, middle and last bone of a chain of at least three bones.
    bool limbBones(const ModelAsset& model, const std::string& chainName, LimbBones& out) const;
    /// Two-bone IK on every chain driven by a goal of weight > 0.
    void applyGoals(const ModelAsset& model, const std::vector<GoalTarget>& targets, Pose& pose) const;
};

/// Bones that trade places when a pose is mirrored left for right.
struct MirrorTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;

    /// Mirrors `in` across the model-space plane X = 0 as motion relative to
    /// the rest pose; `in` and `out` may be the same pose. `order` is the
    /// model's hierarchy order.
    void mirrorPose(const ModelAsset& model, const std::vector<int32_t>& order, const Pose& in, Pose& out) const;
    /// Bakes the mirrored copy of a clip ("<name>_Mirrored"); false (out
    /// untouched) for a clip index outside the model or a clip too long to bake.
    bool mirrorClip(const ModelAsset& model, int32_t clip, float framesPerSecond, ::AnimClip& out) const;
};

struct ControlRig {
    /// 0 "fk", 1 "ik", 2 "look_at", 3 "foot_placement".
    struct Control {
        std::string name;
        int32_t type = 0;
        bool enabled = true;
        float weight = 1.0f;
        std::string bone;
        glm::vec3 rotation{0.0f};
        glm::vec3 translation{0.0f};
        std::string chain;
        std::string root;
        std::string mid;
        std::string end;
        glm::vec3 target{0.0f};
        std::string space = "model";
        std::string socket;
        bool keepEndRotation = true;
        glm::vec3 aimAxis{0.0f, 0.0f, 1.0f};
        float maxAngle = 75.0f; ///< degrees
        int32_t chainLength = 1;
        std::string leftChain = "LeftLeg";
        std::string rightChain = "RightLeg";
        std::string pelvis;
        float maxStep = 0.45f; ///< metres
        float footHeight = 0.0f; ///< metres
        float speed = 12.0f;
    };
    struct Key {
        float time = 0.0f; ///< seconds
        glm::vec3 rotation{0.0f};
        glm::vec3 translation{0.0f};
        glm::vec3 target{0.0f};
        float weight = 1.0f;
    };
    struct Track {
        std::string control;
        std::vector<Key> keys;
    };
    std::string name;
    std::string model;
    std::string ikRig;
    std::string skeleton;
    std::vector<Control> controls;
    std::string baseClip;
    float duration = 1.0f; ///< seconds, at least 0.01
    float fps = 30.0f; ///< 1 .. 240
    std::vector<Track> tracks;

    /// Index of the first control named exactly `controlName`, or -1.
    int32_t findControl(const std::string& controlName) const;
    /// The first track of a control, or null.
    const Track* findTrack(const std::string& control) const;
    /// As findTrack; with `create`, appends an empty track when there is none.
    Track* trackFor(const std::string& control, bool create);
    /// Keys the control's rotation, translation, target and weight at max(0, time): overwrites the first key
    /// within half a frame (0.5 / fps), else inserts after every key at or before the time.
    void setKey(const Control& control, float time);
    /// Removes the first key within half a frame of `time`; false when there is none.
    bool removeKey(const std::string& control, float time);
};

/// The ragdoll of a skinned model: a body per chosen bone, joints hanging
/// child bodies from parent bodies, and body pairs that never touch.
/// Distances are world units at actor scale 1, angles degrees.
struct PhysicsAsset {
    enum Shape : int32_t { Capsule = 0, Box = 1, Sphere = 2 };
    struct Body {
        std::string bone;
        int32_t shape = Capsule;
        glm::vec3 center{0.0f}; ///< in the bone's frame
        glm::vec3 rotation{0.0f}; ///< Euler degrees
        float radius = 0.05f; ///< capsule and sphere
        float length = 0.2f; ///< capsule: the straight part along local +Y
        glm::vec3 extents{0.1f}; ///< box: full edge lengths
        float mass = 2.0f; ///< kilograms, > 0
        float linearDamping = 0.15f;
        float angularDamping = 0.8f;

        /// The Euler rotation as a unit quaternion (x, y, z, w), X applied first.
        glm::vec4 rotationQuat() const;
        /// The body as a segment swept by a sphere, in the bone's frame.
        struct Segment {
            glm::vec3 a{0.0f}, b{0.0f};
            float radius = 0.0f;
        };
        Segment segment() const;
    };
    /// The file's "constraints" entries.
    struct Joint {
        std::string parent, child; ///< bones carrying bodies
        float swing1 = 45.0f, swing2 = 45.0f; ///< half cone angles, degrees
        float twistMin = -20.0f, twistMax = 20.0f; ///< degrees
        glm::vec3 twistAxis{0.0f, 1.0f, 0.0f}; ///< in the child body's frame
        bool collide = false; ///< the joined bodies keep colliding
    };
    /// An unordered pair of bones whose bodies never collide.
    struct NoCollidePair {
        std::string first, second;

        /// True for (a, b) and (b, a).
        bool joins(const std::string& a, const std::string& b) const;
    };
    std::string name;
    std::string model; ///< informative only
    std::vector<Body> bodies;
    std::vector<Joint> constraints;
    std::vector<NoCollidePair> noCollide;
    bool selfCollision = true;

    nlohmann::json toJson() const;
    /// Resets, reads and validates (without a model); false with the reason.
    /// Never throws for a value of the wrong JSON type.
    bool fromJson(const nlohmann::json& value, std::string* error = nullptr);
    bool save(const std::string& path, std::string* error = nullptr) const;
    bool load(const std::string& path, std::string* error = nullptr);
    /// The first inconsistency, one sentence; the bone check only with a model.
    bool validate(const ModelAsset* model, std::string* error = nullptr) const;
    /// Whether the bodies on bones a and b may touch: on their joint when one
    /// joins them, else as a no-collide pair.
    void setCollision(const std::string& a, const std::string& b, bool collide);

    /// Index of the first body on `bone`, or -1.
    int32_t findBody(const std::string& bone) const;
    /// Index of the first joint whose child is the body's bone, or -1.
    int32_t findJoint(const Body& body) const;
    /// Index of the body on the nearest ancestor of the body's bone, or -1.
    int32_t parentBody(const ModelAsset& model, const Body& body) const;
    /// Whether the bodies on bones a and b may touch each other.
    bool bodiesCollide(const std::string& a, const std::string& b) const;

    /// The ragdoll of this asset on a model in a pose: `nodeMatrices` are the pose's model-space node matrices,
    /// `modelMatrix` takes model space to the world, `scale` is the actor's own scale. False with one sentence
    /// naming the body at fault (the result then holds what was made so far).
    bool buildRagdoll(const ModelAsset& model, const std::vector<glm::mat4>& nodeMatrices,
                      const glm::mat4& modelMatrix, float scale, Ragdoll& result, std::string* error = nullptr) const;
};

/// The ragdoll description a physics asset is built into. `BodyDesc` is the
/// physics world's body description record.
template <typename BodyDesc> struct RagdollOf {
    std::vector<BodyDesc> bodies;
    std::vector<int32_t> nodes; ///< model node per body
    std::vector<std::pair<int32_t, int32_t>> noCollide; ///< body index pairs
    std::vector<std::pair<int32_t, int32_t>> collidingJoints; ///< parent, child bodies of colliding constraints
    bool selfCollision = false;
};

struct PoseSearchDatabase {
    struct Bone {
        std::string bone;
        float position = 1.0f;
        float velocity = 1.0f;
    };
    struct Clip {
        std::string clip;
        std::vector<std::string> tags;
        bool loop = true;
        float start = 0.0f;
        float end = -1.0f; ///< -1: the clip's end
        float inPlaceSpeed = -1.0f;
        int32_t inPlaceTurn = 0;
        float costBias = 0.0f;
        bool enabled = true;
    };
    std::string name;
    std::string model;
    float sampleRate = 30.0f; ///< frames a second, 5 .. 240
    std::vector<float> times = {-0.33f, 0.33f, 0.66f, 1.0f}; ///< seconds from now
    float positionWeight = 2.0f;
    float facingWeight = 1.5f;
    std::vector<Bone> bones;
    std::vector<Clip> clips;
};

} // namespace Anim
