#pragma once
/// Which mesh a lightmap is addressed through: a mesh's own second UV set when it gives every triangle texels of
/// its own at the lightmap's size, remembered for the whole run under a text key of the mesh and the size, so the
/// bake and the renderer get the same mesh object and judge it once. Meshes whose UVs fail the check have no
/// lightmap UVs until automatic unwrapping exists. Any thread (the cache is locked).

#include <memory>
#include <string>

class Mesh;
struct StaticMeshComponent;

namespace Lighting {

/// "<mesh name>#<seed>#<vertex count>/<index count>#u1", e.g. "Cube#0#24/36#u1".
std::string lightmapUvKey(const StaticMeshComponent& component, const Mesh& mesh);

/// True when the second UV set gives every triangle of level 0 its own texels at `resolution` texels a side (a
/// few shared cells allowed); else false with the reason in `reason` (when given): "no second UV set", "UVs outside
/// [0, 1]", "the UVs cover nothing" or "triangles overlap in the UVs (<overlaps> of <covered> cells)".
bool checkLightmapUvs(const Mesh& mesh, int resolution, std::string* reason = nullptr);

/// The mesh whose second UV set a lightmap of `resolution` texels a side uses: `mesh` itself when its UVs pass
/// the check, else none. The answer is kept under "<uvKey>@<resolution>" for the rest of the run.
std::shared_ptr<Mesh> lightmapUvMesh(const std::shared_ptr<Mesh>& mesh, const std::string& uvKey, int resolution);

} // namespace Lighting
