#pragma once
/// Builds the generator's models as `Importers::Scene` records: coloured boxes, cylinders, spheres and cones in one
/// or more primitives, each part with a material of its own colour. Model space: metres, y up, facing +z.

#include "tools/importers/ImportScene.h"

#include <glm/gtc/quaternion.hpp>

#include <string>

namespace GameGen {

inline constexpr float kPi = 3.14159265358979f;

class MeshBuilder {
public:
    /// A scene of one mesh on one node, named `name`; parts are added to that mesh.
    explicit MeshBuilder(const std::string& name);

    /// A material (its index); roughness 0.8, metallic 0.
    int material(const std::string& name, const glm::vec4& colour, float metallic = 0.0f, float roughness = 0.8f);

    /// An axis-aligned box of half extents `half` around `centre`, turned by `rotation` about the centre.
    void box(int material, const glm::vec3& centre, const glm::vec3& half, const glm::quat& rotation = glm::quat(1, 0, 0, 0));
    /// A capped cylinder along +y from `base`, `segments` around.
    void cylinder(int material, const glm::vec3& base, float radius, float height, int segments = 12,
                  float topRadius = -1.0f);
    /// A UV sphere.
    void sphere(int material, const glm::vec3& centre, const glm::vec3& radii, int segments = 12, int rings = 8);
    /// A flat ring (annulus) in the xz plane at height y.
    void ring(int material, float y, float inner, float outer, int segments = 48);
    /// A cylinder from `from` to `to` (any direction), capped.
    void tube(int material, const glm::vec3& from, const glm::vec3& to, float radius, int segments = 12,
              float toRadius = -1.0f);
    /// Every vertex added from now on is bound wholly to skin joint `joint` (-1: none, the default).
    void bindTo(int joint) { joint_ = joint; }

    /// A triangle list given directly (positions and indices); normals are computed.
    void triangles(int material, const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                   const std::vector<glm::vec2>& uvs = {});

    /// The primitive of a material, made on first use.
    Importers::Primitive& primitiveOf(int material);
    Importers::Scene& scene() { return scene_; }
    Importers::Mesh& mesh() { return scene_.meshes[0]; }

private:
    void bindNew(Importers::Primitive& p);

    Importers::Scene scene_;
    int joint_ = -1;
};

} // namespace GameGen
