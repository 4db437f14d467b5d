#pragma once
/// The engine's triangle mesh: vertex and index lists in memory, the index
/// ranges of its levels of detail, bounds, morph targets, and the OpenGL
/// vertex array and buffers made from them.
///
/// Meshes are always held through `std::shared_ptr<Mesh>`. Building, normals,
/// bounds and the level-of-detail chain touch only the lists and may run on
/// any thread while nobody else uses the mesh; everything that touches GL
/// (upload, draws, morph blending, the bind helpers and the destructor of an
/// uploaded mesh) runs on the thread that owns the GL context, so the last
/// shared pointer to an uploaded mesh must be released there.
///
/// Vertex attribute locations, the same in every GL shader: 0 position,
/// 1 normal, 2 uv, 3 joints (integer), 4 weights, 5 colour (normalised bytes),
/// 6 second uv; 8 to 11 the instance matrix, 12 the instance tint (constant
/// (1, 1, 1, 0) when absent), 13 the instance extra (constant (0, 0, 0, 0)).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One vertex; also the layout of the GL vertex buffer (stride 60 bytes).
struct MeshVertex {
    glm::vec3 position{0.0f}; ///< offset 0, location 0
    glm::vec3 normal{0.0f}; ///< offset 12, location 1
    glm::vec2 uv{0.0f}; ///< offset 24, location 2
    uint16_t joints[4] = {0, 0, 0, 0}; ///< offset 32, location 3 (integer attribute)
    glm::vec4 weights{0.0f}; ///< offset 40, location 4
    uint8_t color[4] = {255, 255, 255, 255}; ///< offset 56, location 5, R G B A, normalised
};
static_assert(sizeof(MeshVertex) == 60, "MeshVertex is a GPU buffer format");
static_assert(offsetof(MeshVertex, normal) == 12 && offsetof(MeshVertex, uv) == 24 &&
              offsetof(MeshVertex, joints) == 32 && offsetof(MeshVertex, weights) == 40 &&
              offsetof(MeshVertex, color) == 56);

/// One level of detail: a range of the mesh's index list.
struct MeshLod {
    uint32_t firstIndex = 0; ///< into Mesh::indices
    uint32_t indexCount = 0;
    float error = 0.0f; ///< the simplifier's reported error; 0 for level 0
};

/// The per-instance record of instanced draws (a GPU buffer format). Records
/// of 64 bytes carry the matrix only; records of 96 bytes or more add tint and
/// extra.
struct InstanceData {
    float model[16]; ///< bytes 0-63, column-major, locations 8-11 (`iModel`)
    float color[4]; ///< bytes 64-79, location 12 (`iColor`): rgb tint, strength in a
    float extra[4]; ///< bytes 80-95, location 13 (`iExtra`): x = damage 0..1
};
static_assert(sizeof(InstanceData) == 96);

class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::string name;
    std::vector<MeshVertex> vertices; ///< as drawn (after morph blending)
    std::vector<glm::vec2> uv2; ///< second UV set: empty or one per vertex
    std::vector<uint32_t> indices; ///< triangle list: level 0, then each further level
    std::vector<MeshLod> lods;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    glm::vec3 center{0.0f}; ///< middle of the bounds
    float radius = 0.0f; ///< largest distance from center to a vertex position
    bool skinned = false; ///< some vertex has a positive weight sum
    bool hasVertexColors = false; ///< set by the glTF loader; gentler levels of detail
    std::vector<std::vector<glm::vec3>> morphPositions; ///< per target, one delta per vertex
    std::vector<std::vector<glm::vec3>> morphNormals; ///< per target, empty or one delta per vertex
    std::vector<std::string> morphNames;
    std::vector<int32_t> morphSlots; ///< per target, its index in the weight vector; < 0 = own index
    uint32_t vao = 0;
    uint32_t vbo = 0;
    uint32_t ibo = 0;
    uint32_t uv2Vbo = 0;
    uint32_t instanceBuffer = 0; ///< instance buffer set up in the vertex array (0 = none)
    uint64_t instanceStride = 0; ///< its stride, bytes
    uint32_t instanceGeneration = 0; ///< instanceBufferGeneration at the set-up
    std::vector<MeshVertex> restVertices; ///< the vertices of the first upload: the base of morphing
    std::vector<float> morphWeights; ///< the weights applied last

    /// Raised by every code path that deletes instance buffers (GL may hand a
    /// deleted name out again). GL thread only.
    static inline uint32_t instanceBufferGeneration = 1;

    /// Creates or refills the GL objects from the lists and refreshes the
    /// bounds. Without loaded GL entry points only the lists are prepared.
    void upload();
    void updateBounds();
    /// Every normal becomes the area-weighted mean of its triangles' normals.
    void computeNormals();
    /// Recomputes the normals when most triangles face away from them.
    bool repairNormals();
    /// Blends the rest vertices with the weights (indexed by morph slot) and
    /// refills the vertex buffer, when the weights changed.
    void setMorphWeights(const std::vector<float>& weights);
    /// Draws one level (clamped to the existing ones).
    void draw(int lod);
    /// Draws one level for `instanceCount` records of `stride` bytes from the
    /// instance buffer `buffer`, starting at record `firstInstance`.
    void drawInstanced(int lod, uint32_t buffer, uint64_t firstInstance, int instanceCount, uint64_t stride);
    /// Disables locations 8 to 13 in the vertex array and forgets the cached
    /// instance set-up.
    void resetInstanceAttributes();
    /// Points locations 0 to 2 at vbo for the vertex array the caller bound.
    void bindVertexAttributes();
    void bindIndexBuffer();
    /// Rebuilds the level-of-detail chain in the index list (the caller
    /// uploads afterwards).
    void buildLods(int levels, float minRatio, bool lockBorder);

    /// Built-in shapes, each finished and uploaded. Counts are at least 1.
    static std::shared_ptr<Mesh> cube();
    static std::shared_ptr<Mesh> sphere(int segments, int rings);
    static std::shared_ptr<Mesh> plane(int cells);
    static std::shared_ptr<Mesh> cylinder(int segments);
    static std::shared_ptr<Mesh> cone(int segments);
    static std::shared_ptr<Mesh> rock(uint32_t seed, int subdivisions);
    /// The shared last step of the shapes: name, outward winding (not for
    /// "Plane"), optional levels of detail, upload.
    static std::shared_ptr<Mesh> finishPrimitive(std::shared_ptr<Mesh> mesh, const char* name, bool withLods);
};
