#pragma once
/// Lightmaps and baked probes at draw time: the renderer's side of a level's built lighting. Once per frame the
/// state follows the scene's `Lighting::BuiltData` (uploading the baked probe atlases and working out how the sun
/// was baked); the frame's gather swaps each baked static mesh that still matches its bake to the mesh with the
/// lightmap UVs; every lit draw binds its lightmap on texture units 11 (lightmap) and 12 (shadow mask).
///
/// The state is one per renderer (`Renderer::lightmapState`, made by the first frame) and holds no GL object of
/// the built data itself: the lightmap and probe textures live in the built data's cache fields until
/// `Lighting::BuiltData::releaseGpu`. Render thread only, with the renderer's OpenGL context current.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Mesh;
class Renderer;
class Scene;
class Shader;
struct DrawItem;
struct StaticMeshComponent;
namespace Lighting {
struct BuiltData;
}

struct LightmapState {
    /// What texture units 11 and 12 hold when they hold no lightmap of the built data.
    static constexpr int32_t kUnitsWhite = -1; ///< the white texture (every mask channel lit)
    static constexpr int32_t kUnitsUnknown = -2; ///< anything: the next lightmapped draw binds again

    std::shared_ptr<Lighting::BuiltData> builtData; ///< the scene's built lighting at the last frame start
    std::unordered_set<const Mesh*> uploadedLightmapMeshes; ///< lightmapped meshes this state uploaded
    /// By GL program name: the lightmap index whose uniforms the program holds (-1 none).
    std::unordered_map<uint32_t, int32_t> programLightmap;
    /// The lightmap index whose textures units 11 and 12 hold. Texture units are context state shared by every
    /// program, so they are tracked apart from the per-program uniforms: another program's lightmap may have
    /// replaced them since a program last drew.
    int32_t unitLightmap = kUnitsUnknown;
    uint32_t whiteTexture = 0; ///< 1 x 1 RGBA8 (255, 255, 255, 255)
    float sunBake = -1.0f; ///< -1 dynamic sun; 0..3 stationary with its shadow in that mask channel; 4 static
    float lightmapIdealDensity = 4.0f; ///< texels per metre: the average of the built lightmaps
    int lightmappedDraws = 0; ///< items swapped to their lightmap this frame
    /// The built data whose probe grid was refused (too large for the GL textures), so it is logged once.
    const Lighting::BuiltData* refusedProbeGrid = nullptr;
    /// Lightmaps whose records do not match their sizes (by index), each logged once per built data.
    std::unordered_set<int32_t> refusedLightmaps;
};

namespace RendererLighting {

/// Frame start of the built lighting: follows the scene's built data (releasing the GPU copies of the one it
/// replaces), then with `GraphicsSettings::lightmaps` on works out `sunBake` and the ideal density and uploads the
/// baked probe atlases; otherwise `sunBake` is -1. Makes the state on first use.
void beginLightmapFrame(Renderer& renderer, Scene& scene);

/// Swaps the draw item of a static mesh to its lightmapped mesh and lightmap when the actor still matches its
/// bake (mesh key and world matrix); uploads the lightmap's textures on first use. Leaves the item as it is on any
/// mismatch.
void prepareLightmap(Renderer& renderer, Scene& scene, uint32_t entity, const StaticMeshComponent& component,
                     DrawItem& item);
/// `prepareLightmap` for every item of the frame's draw list that the gather marked `lightmapped`.
void prepareLightmaps(Renderer& renderer, Scene& scene);

/// The lit program's lightmap units, "uLightmapped" 0, the ideal density, the sun's bake and the white texture on
/// units 11 and 12. The program must be in use.
void setLightmapUniforms(Renderer& renderer, Shader& program);
/// Shows the item's lightmap on the program in use (or none); sets nothing when the program and the units already
/// show it.
void bindLightmap(Renderer& renderer, Shader& program, const DrawItem& item);

/// Counts the visible static meshes that are not movable and not simulated: `upToDate` with a lightmap that still
/// matches, `stale` with one that no longer does, `missing` without one.
void lightmapStatus(Scene& scene, int& upToDate, int& stale, int& missing);

/// Forgets what the programs and texture units show (the GL objects stay).
void resetLightmapCaches(Renderer& renderer);
/// Deletes the white texture and the GPU copies of the built data, and drops the state. Twice is harmless.
void releaseLightmaps(Renderer& renderer);

} // namespace RendererLighting
