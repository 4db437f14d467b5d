#pragma once
/// The per-view record of `Renderer::render` and `Renderer::pick`: what the
/// picture shows (`viewMode`, a `DebugView` value), which entities are hidden,
/// selected or the viewer's own, the frame times, the camera cut and the fade.
/// A plain value, copied freely; any thread.

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

/// `ViewOptions::viewMode` values.
enum DebugView : uint32_t {
    DebugViewLit = 0,
    DebugViewUnlit = 1,
    DebugViewLightingOnly = 2,
    DebugViewLodColours = 3,
    DebugViewWireframe = 4,
    DebugViewNormals = 5,
    DebugViewAmbientOcclusion = 6,
    DebugViewShadowCascades = 7,
    DebugViewIndirectOnly = 8,
    DebugViewLightmapDensity = 9,
    DebugViewClusters = 10,
    DebugViewClusterTriangles = 11,
    DebugViewClusterLods = 12,
    DebugViewVirtualShadowPages = 13,
    DebugViewBaseColour = 20,
    DebugViewRoughness = 21,
    DebugViewMetallic = 22,
    DebugViewDirectOnly = 23,
    DebugViewReflectionsOnly = 24,
    DebugViewDistanceFields = 30,
    DebugViewSurfaceCache = 31,
    DebugViewTracedGI = 32,
    DebugViewTracedReflections = 33,
};

struct ViewOptions {
    uint32_t viewMode = DebugViewLit;
    bool showGrid = true; ///< the editor grid (outside game views)
    bool gameView = false; ///< no editor grid, no selection outline
    float deltaSeconds = 1.0f / 60.0f; ///< frame time, seconds
    float timeStep = -1.0f; ///< animation step, seconds; negative: `deltaSeconds`
    bool holdLandscapeRebuilds = false;
    bool noMotionBlur = false;
    bool cameraCut = false; ///< temporal histories restart this frame
    std::vector<uint32_t> selection; ///< entity ids outlined
    int32_t viewerEntity = -1; ///< its skeletal meshes stay out of the main view (they still cast shadows)
    std::vector<uint32_t> hidden; ///< entity ids not drawn at all
    bool showProbes = false;
    glm::vec3 fadeColor{0.0f};
    float fadeAmount = 0.0f; ///< drawn above 0.001, clamped to 1
};

/// True for the lit view modes (0 and 2), which run every temporal and post stage.
inline bool isLitView(uint32_t viewMode) {
    return viewMode == DebugViewLit || viewMode == DebugViewLightingOnly;
}
