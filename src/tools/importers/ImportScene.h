#pragma once
/// The neutral scene record that every model importer fills and the glTF writer (GltfWriter.h) writes: nodes,
/// meshes with their primitives and morph targets, materials, skins and animation clips, as plain vectors,
/// strings and numbers. It is a value type owned by whoever calls a reader or builds a scene by hand; copying
/// it copies everything. Cross references are signed indices into the scene's vectors, -1 meaning none; a
/// reader need not keep them in range, the writer checks each one and leaves out what is out of range.
///
/// Units are those the producer chose (glTF reads them as metres); key times are seconds; quaternions are
/// stored x, y, z, w (GLM's constructor takes w first); matrices are column-major, as glTF stores them.
/// Any thread; no shared state.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Importers {

/// One node of the hierarchy. A node whose parent is negative, out of range or itself is a root; parents may
/// come after their children.
struct Node {
    std::string name;
    int32_t parent = -1;
    glm::vec3 translation{0.0f};
    glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f}; ///< quaternion x, y, z, w
    glm::vec3 scale{1.0f};
    int32_t mesh = -1;
    int32_t skin = -1; ///< meaningful only beside a mesh
};

/// One triangle list drawn with one material. The number of positions is the vertex count; any other stream of
/// another length is treated as absent (normals are recomputed instead).
struct Primitive {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colors; ///< RGBA
    std::vector<std::array<uint16_t, 4>> joints; ///< indices into the skin's joint list
    std::vector<glm::vec4> weights;
    std::vector<uint32_t> indices; ///< three per triangle
    int32_t material = -1;
    std::vector<std::vector<glm::vec3>> targetPositions; ///< per morph target, an offset per vertex
    std::vector<std::vector<glm::vec3>> targetNormals;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
    std::vector<std::string> targetNames; ///< one per morph target of every primitive
    std::string extras; ///< JSON text; an object becomes the glTF mesh's "extras"
};

struct Material {
    std::string name;
    glm::vec4 baseColor{1.0f};
    float metallic = 0.0f;
    float roughness = 0.8f;
    glm::vec3 emissive{0.0f};
    std::string baseColorTexture; ///< path of an image file; empty for none
    std::string normalTexture;
    std::string emissiveTexture;
    bool alphaBlend = false;
    bool doubleSided = false;
    bool alphaMask = false; ///< ignored when alphaBlend is set
    float alphaCutoff = 0.5f;
    std::string extras; ///< JSON text; an object becomes the glTF material's "extras"
};

struct Skin {
    std::string name;
    std::vector<int32_t> joints; ///< node indices
    std::vector<glm::mat4> inverseBindMatrices; ///< one per joint
    int32_t skeleton = -1;
};

/// The animated property of a channel.
enum ChannelPath : int32_t { Translation = 0, Rotation = 1, Scale = 2, Weights = 3 };

struct Channel {
    int32_t node = -1;
    int32_t path = Translation; ///< a ChannelPath value
    std::vector<float> times; ///< seconds, ascending
    std::vector<glm::vec4> values; ///< one per key: x, y, z (w unused) or a quaternion x, y, z, w
    std::vector<float> weights; ///< Weights only: per key, one weight per morph target
};

struct Animation {
    std::string name;
    std::vector<Channel> channels;
};

struct Scene {
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<Skin> skins;
    std::vector<Animation> animations;
    std::vector<std::string> warnings; ///< sentences for the user, logged after a successful write
    std::string source; ///< the producer's label, shown in the file's generator text
};

/// Replaces the primitive's normals with smooth normals from its positions and whole triangles, each triangle
/// weighted by its area; a vertex no triangle reaches (or whose sum cancels) gets (0, 1, 0).
void computeNormals(Primitive& primitive);

} // namespace Importers
