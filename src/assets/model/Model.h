#pragma once
/// A loaded model and the animatable state of one instance of it.
///
/// `ModelAsset` holds the node hierarchy with rest transforms, the meshes
/// grouped as the source file grouped them, skins, animation clips, materials,
/// the model-wide morph target list and the import normalisation. Loaders
/// (the glTF loader here, the cooked-model reader, the character maker) fill
/// one; afterwards it is read-only apart from clips appended by
/// `addClipsFrom` and a redone import normalisation. Models are shared as
/// `std::shared_ptr<ModelAsset>`; its meshes and textures are GL objects, so
/// the last reference is released on the GL thread.
///
/// `Pose` belongs to its user (an animator, a preview); sampling, blending
/// and the matrix walk touch only the pose and the output they are given, so
/// any number of threads may sample one model at once.
///
/// Conventions: vectors 3 x f32; quaternions glm::vec4 stored x, y, z, w
/// (identity (0, 0, 0, 1)); matrices 4 x 4 f32 column-major; indices i32,
/// -1 for none; times in seconds.

#include "assets/material/Material.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Mesh;

struct ModelNode {
    std::string name;
    int32_t parent = -1;
    std::vector<int32_t> children;
    glm::vec3 translation{0.0f}; ///< rest transform
    glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f}; ///< rest rotation, x y z w
    glm::vec3 scale{1.0f};
    int32_t mesh = -1; ///< index into ModelAsset::meshes
    int32_t skin = -1; ///< index into ModelAsset::skins
};

struct ModelMeshPart {
    std::shared_ptr<Mesh> mesh;
    int32_t material = 0; ///< index into ModelAsset::materials
};

struct ImportedMesh {
    std::string name;
    std::vector<ModelMeshPart> parts;
    std::vector<std::string> morphNames; ///< the source mesh's morph target names
};

struct ModelSkin {
    std::vector<int32_t> joints; ///< node indices
    std::vector<glm::mat4> inverseBindMatrices; ///< one per joint
};

/// Channel paths.
enum : uint32_t { PathTranslation = 0, PathRotation = 1, PathScale = 2, PathWeights = 3 };

struct AnimChannel {
    int32_t node = 0; ///< the animated node, a valid node index
    uint32_t path = PathTranslation;
    bool step = false; ///< hold each key until the next
    std::vector<float> times; ///< key times, seconds, ascending
    std::vector<glm::vec4> values; ///< paths 0-2: one per key (x y z, or a quaternion)
    std::vector<int32_t> slots; ///< path 3: per weight lane, index into morphTargetNames, -1 none
    std::vector<float> weights; ///< path 3: key-major, lanes per key
    bool cubic = false; ///< cubic-spline interpolation with tangents
    std::vector<glm::vec4> inTangents; ///< paths 0-2, cubic: one per key
    std::vector<glm::vec4> outTangents;
    std::vector<float> weightInTangents; ///< path 3, cubic: laid out like weights
    std::vector<float> weightOutTangents;
};

struct AnimClip {
    std::string name;
    float duration = 0.0f; ///< seconds: the largest last key time of the channels
    float speed = 0.0f; ///< playback rate given by the file, 0 when none
    std::vector<AnimChannel> channels;
};

struct Pose {
    std::vector<glm::vec3> translations; ///< one per node
    std::vector<glm::vec4> rotations; ///< one per node, x y z w
    std::vector<glm::vec3> scales; ///< one per node
    std::vector<float> curves; ///< one per morphTargetNames entry, once a weights channel was sampled
    bool hasCurves = false;

    /// Mixes this pose (weight 1 - t) with b (weight t) into out, which may be
    /// this pose itself. b needs at least as many node entries as this pose.
    void blend(const Pose& b, float t, Pose& out) const;
    /// The local matrix of a node, translation x rotation x scale (a valid index).
    glm::mat4 localMatrix(size_t node) const {
        const glm::vec3& tr = translations[node];
        const glm::vec4& q = rotations[node];
        const glm::vec3& sc = scales[node];
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        glm::mat4 local(1.0f);
        local[0] = glm::vec4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0) * sc.x;
        local[1] = glm::vec4(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0) * sc.y;
        local[2] = glm::vec4(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0) * sc.z;
        local[3] = glm::vec4(tr, 1.0f);
        return local;
    }
};

/// Normalised linear blend of two rotations along the shorter arc.
glm::vec4 quatNlerp(const glm::vec4& a, const glm::vec4& b, float t);

/// "Default Lit", "Subsurface Profile", "Eye", "Hair" or "Cloth" for 0..4
/// (the argument is clamped).
const char* shadingModelName(int32_t model);

class ModelAsset {
public:
    std::string path; ///< as the loader was given it
    std::string name; ///< the file name without folder and extension
    std::vector<ModelNode> nodes;
    std::vector<int32_t> roots; ///< nodes without parent, in file order
    std::vector<ImportedMesh> meshes;
    std::vector<ModelSkin> skins;
    std::vector<AnimClip> clips;
    std::vector<Material> materials;
    std::vector<uint32_t> textures; ///< GL texture names made for the materials, deleted with the model
    std::vector<std::string> morphTargetNames; ///< every morph target name once, first-seen order
    glm::vec3 boundsMin{0.0f}; ///< box of all mesh vertices in the rest pose
    glm::vec3 boundsMax{0.0f};
    glm::mat4 rootTransform{1.0f}; ///< applied above the roots: the import normalisation
    float scale = 1.0f; ///< the uniform import scale held in rootTransform
    bool keepOrigin = false; ///< rootTransform only scales
    uint32_t triangleCount = 0;

    ModelAsset() = default;
    ~ModelAsset();
    ModelAsset(const ModelAsset&) = delete;
    ModelAsset& operator=(const ModelAsset&) = delete;

    /// First clip / node whose name equals `name` byte for byte, or -1.
    int32_t findClip(const std::string& name) const;
    int32_t findNode(const std::string& name) const;

    /// A pose holding every node's rest transform, without curves.
    Pose restPose() const;
    /// Sizes the pose's transforms to the node count and writes the rest
    /// transforms; curves are left alone.
    void resetPose(Pose& pose) const;
    /// For a valid clip: grows marks to the node count and sets 1 for every
    /// node a rotation channel of the clip animates.
    void markRotatedNodes(int32_t clip, std::vector<uint8_t>& marks) const;
    /// Stores keepOrigin and rebuilds rootTransform from scale and the bounds.
    void setKeepOrigin(bool keep);
    /// Chooses the scale for a wanted height (metres; 0 keeps the file's size),
    /// reads keepOrigin from the import settings and builds rootTransform.
    void normalizeImport(float targetHeight);

    /// Evaluates one clip at `time` seconds into the pose (wrapped with loop,
    /// clamped without). A mis-sized pose becomes the rest pose first.
    void sampleClip(int32_t clip, float time, Pose& pose, bool loop) const;
    /// Model-space matrix per node, walked from the roots (rootTransform not
    /// applied). Unreached entries keep their contents.
    void globalMatrices(const Pose& pose, std::vector<glm::mat4>& out) const;

    /// Copies the clips of an animation library onto this model, rebinding
    /// nodes and morph targets by name; returns the number of clips added.
    int32_t addClipsFrom(const ModelAsset& library);
    /// Replaces the name, duration, speed and channels of the clip with the
    /// same name, or appends the clip; returns its index.
    int32_t putClip(AnimClip clip);

    /// Releases the GL textures of `textures` through the texture release
    /// order and empties the list, so nothing is deleted twice. A list of
    /// capture records is left alone. GL thread.
    void releaseTextures();

    /// Reads a glTF 2.0 file (".gltf" or ".glb") into this fresh model. The
    /// calling thread must own the GL context unless a texture capture is set.
    /// False, with an Error under "LogAsset", when the file is refused.
    bool loadGltf(const std::string& path, float targetHeight);

private:
    bool capturedTextures_ = false; ///< textures holds capture record numbers, not GL names
};

/// The side file "<model path>.import.json" with the model's import settings.
namespace ImportSettings {
/// "keepOrigin" of the side file; false when it is missing or unreadable.
bool readKeepOrigin(const std::string& modelPath);
/// Stores or removes "keepOrigin", keeping the file's other keys; removes the
/// file when nothing is left. False when the file cannot be written.
bool writeKeepOrigin(const std::string& modelPath, bool keep);
} // namespace ImportSettings
