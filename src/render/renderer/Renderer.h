#pragma once
/// The OpenGL scene renderer: one object that owns every GL program of the
/// scene passes, the render targets, the per-frame draw lists and caches, the
/// statistics of the last frame and the render settings in force.
///
/// Construction sets defaults only and makes no GL call; `init` builds the
/// program table and the fixed GPU objects on the current context; `resize`
/// and `render` draw frames; `releaseGpu` deletes every GL object (after which
/// `init` may run again). The destructor frees CPU memory only. The object is
/// large: it lives inside its owner or on the heap, never on the stack.
///
/// Main thread only, with the renderer's OpenGL context current; no locks.
/// Pointers in the draw lists are valid until the next gather.

#include "gpu/gl/Framebuffer.h"
#include "gpu/gl/Profiler.h"
#include "gpu/gl/Shader.h"
#include "assets/material/Material.h"
#include "render/renderer/Camera.h"
#include "render/renderer/GraphicsSettings.h"
#include "render/renderer/LocalLights.h"
#include "render/renderer/ViewOptions.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Mesh;
class Scene;
struct LandscapeComponent;
struct PostProcessComponent;
struct RendererLightingState;
struct UpscalerState;
struct OcclusionState;
struct LightmapState;
struct RendererInstanceState;
struct InstancedMeshCache;
struct InstancedMeshComponent;
struct InstanceCluster;
struct InstanceBatch;
struct InstanceRecord;
struct TreeDraw;
struct RendererGrassState;
struct SunSkyState;
struct SkyAtmosphereComponent;
struct ParticleState;
struct ParticleSystemComponent;
class ModelAsset;
namespace AI::Mass {
struct CrowdBatch;
} // namespace AI::Mass
namespace entt {
class registry;
} // namespace entt

/// One entry of the mesh draw list that every mesh pass walks.
struct DrawItem {
    Mesh* mesh = nullptr;
    int32_t lod = 0;
    glm::mat4 model{1.0f}; ///< world matrix
    const Material* material = nullptr;
    int32_t skinPalette = -1; ///< index into `Renderer::skinPalettes`; -1 not skinned
    const std::vector<float>* morphWeights = nullptr; ///< null without morph targets
    const void* landscape = nullptr; ///< the landscape component of a chunk; null otherwise
    glm::vec3 landscapeOrigin{0.0f};
    const void* pattern = nullptr; ///< the component's colour pattern when it has one
    uint32_t entity = 0;
    bool castShadows = true;
    bool inView = true; ///< the bounding sphere touches the frustum (and it is not the viewer's)
    glm::vec3 centre{0.0f}; ///< world bounding sphere
    float radius = 0.0f;
    glm::mat4 previousModel{1.0f}; ///< read only when `moved`
    int32_t previousSkinPalette = -1;
    bool moved = false;
    int32_t lightmapSlot = -1;
    bool lightmapped = false;
    bool occluded = false;
    bool drawnByClusters = false;
};

class Renderer {
public:
    /// A draw that another subsystem adds to the mesh draw list each gather.
    struct ExternalDraw {
        std::shared_ptr<Mesh> mesh;
        const Material* material = nullptr;
        glm::mat4 world{1.0f};
        glm::mat4 previousWorld{1.0f};
        std::vector<glm::mat4> skinPalette; ///< empty when not skinned
        uint32_t entity = 0;
        glm::vec3 centre{0.0f};
        float radius = 0.0f;
        bool castShadows = true;
    };
    /// Appends its draws for the scene; told whether the view is a game view.
    using ExternalDrawProvider = std::function<void(Scene&, bool gameView, std::vector<ExternalDraw>&)>;

    /// A water body of the frame.
    struct WaterBody {
        glm::vec3 position{0.0f};
        float size = 0.0f;
        glm::vec3 shallowColor{0.0f};
        glm::vec3 deepColor{0.0f};
        float waveHeight = 0.0f;
        float waveLength = 0.0f;
        float waveSpeed = 0.0f;
        float clarity = 0.0f;
        float foam = 0.0f;
        bool round = false;
        bool infinite = false;
        float scaleX = 1.0f; ///< |scale x|
        float scaleZ = 1.0f; ///< |scale z|
        float yaw = 0.0f; ///< degrees
        float flow[2] = {0.0f, 0.0f};
    };

    /// A reflection capture of the frame.
    struct ReflectionCapture {
        uint32_t entity = 0;
        glm::vec3 position{0.0f};
        glm::vec3 halfExtents{0.0f};
        float blendDistance = 0.0f;
        float brightness = 1.0f;
    };

    /// A mist wall of the frame.
    struct MistWall {
        glm::vec3 position{0.0f};
        float radius = 0.0f;
        float bottom = 0.0f;
        float top = 0.0f;
        float opacity = 0.0f;
        float scale = 1.0f;
        float strength = 1.0f;
        glm::vec3 colors[3] = {};
    };

    /// A decal of the frame.
    struct Decal {
        glm::mat4 inverseWorld{1.0f};
        int layer = 0;
        float opacity = 1.0f;
        float normalStrength = 1.0f;
        float distance = 0.0f; ///< metres to the camera
    };

    /// What the motion vectors need of one entity from the frame before.
    struct MotionRecord {
        uint64_t frame = 0;
        uint32_t version = 0;
        std::vector<glm::mat4> matrices; ///< drawn parts in order
        std::vector<std::vector<glm::mat4>> palettes;
    };

    /// Counts of the last frame.
    struct FrameStats {
        int drawCalls = 0;
        int64_t triangles[2] = {0, 0};
        int instances[2] = {0, 0};
        int moved = 0; ///< gathered items whose transform or skin changed
        int culled = 0; ///< gathered items outside the view
        int capsuleCharacters = 0;
        int capsules = 0;
        int renderWidth = 0;
        int renderHeight = 0;
    };

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // --- set-up ----------------------------------------------------------------------------------------------

    /// Builds the 47 programs and the neighbours' programs, then the GPU
    /// objects whose size does not depend on the picture. False (and no GPU
    /// object, no "Renderer ready" line) when any program that counts failed;
    /// every program is still tried. May run again after `releaseGpu`.
    bool init();
    /// Replaces the settings: reduced first on OpenGL ES, then the environment overrides.
    void applySettings(const GraphicsSettings& newSettings);
    /// Deletes every GL object the renderer made; twice is harmless. Context current.
    void releaseGpu();
    /// Forgets what described the scene drawn last (caches, motion, the sky and reflection captures, temporal
    /// histories) when the renderer is handed another scene; the GL objects stay.
    void forgetScene();

    // --- picture size ----------------------------------------------------------------------------------------

    /// Raises each side to at least 16; on a change, remakes the targets.
    void resize(int width, int height);
    /// Decides the three sizes and the upscaler, and (re)makes the size-dependent targets.
    void ensureTargets();

    /// The sizes and upscaler state for an output size and settings.
    struct PictureSizes {
        int upscaler = 0; ///< 0 none, 1 KSR, 2 FSR 1
        float scale = 1.0f;
        int renderWidth = 0;
        int renderHeight = 0;
        int postWidth = 0;
        int postHeight = 0;
    };
    static PictureSizes pictureSizes(const GraphicsSettings& settings, int outputWidth, int outputHeight);
    /// The upscaler's display name for a state: "no upscaler", "Kelmor Super Resolution", "FSR 1".
    static const char* upscalerName(int state);
    /// Jitter phases for a render and post size: 8, or more (up to 32) when upscaling.
    static int jitterPhaseCount(int renderWidth, int renderHeight, int postWidth, int postHeight);

    // --- frame -----------------------------------------------------------------------------------------------

    /// Draws one frame of the scene into the presented picture.
    void render(Scene& scene, const Camera& camera, const ViewOptions& options);
    /// True when the id is in this frame's hidden list.
    bool isHidden(uint32_t entity) const;
    /// Fills the per-frame lists from the scene; draws nothing.
    void gatherAndDraw(Scene& scene, const Camera& camera, const ViewOptions& options);
    /// LOD index for a mesh instance; `lodByte` keeps the hysteresis state (negative: none).
    int chooseLod(const Mesh& mesh, const glm::vec3& centre, float radius, uint8_t& lodByte) const;
    /// Adds an external draw provider; it runs in every gather.
    void addExternalDrawProvider(ExternalDrawProvider provider);

    /// Number of program stages that are still placeholders of unwritten passes.
    static int placeholderStageCount();
    /// The program table's names in build order.
    static std::vector<std::string> programNames();

    // --- programs (in member order) --------------------------------------------------------------------------

    Shader clusterProgram; ///< built by the cluster-mesh renderer
    Shader prepassVelocity;
    Shader grassPrepassVelocity;
    Shader occlusionReduce; ///< built by the occlusion set-up
    Shader sceneCaptureTonemap; ///< built by the post-processing set-up
    Shader gpuParticleSim;
    Shader gpuParticles;
    Shader layerArrayProgram; ///< "Landscape layer array"
    Shader fsrEasu; ///< built by the post-processing set-up
    Shader fsrRcas;
    Shader prepassProgram; ///< "Prepass"
    Shader lit, shadowDepth, objectId, selectionMask, skyAtmosphere, editorGrid, ssao, ssaoBlur, composite,
        envCapture, envPrefilter, envIrradiance, taa, luminance, eyeAdaptation, exposureHistogram, lightShafts,
        bloomPrefilter, bloomDown, bloomUp, tonemap;
    Shader giProbeCapture, giProbeSky;
    Shader fluidProgram; ///< built by the physics effects
    Shader volumetricClouds;
    Shader screenSpaceGI, screenSpaceGITemporal;
    Shader motionBlur, autoFocus, dofPrepare, dofBokeh, dofComposite;
    Shader volumetricFog, grassPrepass, grassLit, water, particles, mistWall;
    Shader fxaa, sequencerFade, envBlend;
    Shader localLightShadow;

    // --- size-dependent render targets -----------------------------------------------------------------------

    Framebuffer prepassTarget, lightingTarget, giTraceTarget, sceneDepthCopy, rawAoTarget, aoTarget, compositeTarget,
        sceneColorCopy, volumetricFogTarget, selectionMaskTarget, pictureTarget, fxaaTarget, lightShaftTarget,
        pickTarget;
    std::array<Framebuffer, 2> giHistory, cloudTargets, taaHistory, postTargets, dofTargets, fsrTargets;
    std::vector<Framebuffer> bloomChain;
    uint32_t previousVelocity = 0; ///< texture, render size

    // --- fixed GPU objects -----------------------------------------------------------------------------------

    struct EnvironmentSet {
        uint32_t cube = 0;
        uint32_t prefiltered = 0;
        uint32_t irradiance = 0;
    };
    uint32_t emptyVao = 0;
    uint32_t shadowArray = 0, shadowFbo = 0, shadowCompareSampler = 0, shadowRawSampler = 0;
    uint32_t localShadowArray = 0, localShadowFbo = 0;
    EnvironmentSet environment;
    std::array<EnvironmentSet, 2> environmentBlend;
    uint32_t environmentFbo = 0;
    bool environmentReady = false;
    Framebuffer luminanceTarget, histogramTarget;
    std::array<Framebuffer, 2> adaptedLuminance, focusTargets;
    uint32_t captureCube = 0, captureArray = 0, captureDepth = 0, captureFbo = 0;
    uint32_t cloudNoise = 0;
    std::shared_ptr<Mesh> grassClump, waterGrid, gridPlane;
    uint32_t mistWallVao = 0, mistWallVbo = 0;
    int mistWallVertexCount = 0;
    uint32_t particleVao = 0, particleVbo = 0, particleIbo = 0, particleInstanceVbo = 0, gpuParticleVao = 0;
    uint32_t jointTexture = 0;
    int jointTextureRows = 0;
    std::string gpuName; ///< GL_RENDERER
    int cascadeSize = 2048;
    int environmentSize = 128;
    int environmentLevels = 5;

    // --- settings and state ----------------------------------------------------------------------------------

    GraphicsSettings settings; ///< in force
    bool reducedSettings = false; ///< OpenGL ES: every settings change is reduced first
    bool cloudsEnabled = false;
    float cloudCoverageOverride = 0.0f;
    float lodDistanceScale = 1.0f;
    std::function<void(Shader&)> shaderHook; ///< sets a pass's uniforms on every program a draw binds
    Material defaultMaterial;
    int drawFilter = 0; ///< 0 opaque, 1 see-through, 2 any
    FrameStats stats;
    float sceneTime = 0.0f; ///< uTime, seconds
    std::shared_ptr<RendererLightingState> lighting;
    Profiler profiler;

    // Picture sizes (set by resize and ensureTargets).
    int outputWidth = 0, outputHeight = 0;
    int renderWidth = 0, renderHeight = 0, postWidth = 0, postHeight = 0;
    int upscalerState = 0;
    int retryCountdown = 0;
    uint32_t presentedTexture = 0, presentedFramebuffer = 0;
    bool resetTemporalHistories = false, resetTaaHistory = false;
    bool previousVelocityValid = false, giHistoryReset = false, cloudHistoryValid = false;

    // Frame state kept between frames.
    uint64_t frameCounter = 0;
    double animationClock = 0.0, cloudClock = 0.0;
    uint64_t motionFrame = 0; ///< motion-history frame number
    bool frameGather = false; ///< raised only during a frame's gather
    float clampedFrameTime = 0.0f;
    glm::mat4 viewProjection{1.0f}; ///< this frame's, without jitter
    glm::mat4 jitteredViewProjection{1.0f};
    glm::mat4 previousViewProjection{1.0f};
    glm::vec3 cameraPosition{0.0f};
    glm::vec4 viewDepthPlane{0.0f};
    glm::vec2 jitter{0.0f}; ///< pixels
    glm::vec2 shaderJitter{0.0f}; ///< as the shaders apply it
    int jitterPhases = 8;
    uint32_t temporalFrameIndex = 0;
    bool motionVectorsThisFrame = false, motionVectorsLastFrame = false;
    bool eyeAdaptationRestart = true, dofHistoryRestart = true;
    bool selectionDrawn = false;
    struct FogOverride {
        glm::vec3 color{0.0f};
        float density = 0.0f;
        float amount = 0.0f; ///< 0..1
    } fogOverride;
    std::vector<uint32_t> hiddenSorted;
    std::vector<std::string> stageLog; ///< labels of the stages the last frame ran, in order

    // Gather lists.
    std::vector<DrawItem> drawItems;
    std::vector<std::vector<glm::mat4>> skinPalettes;
    /// The frame's capsule-shadow capsules (at most `kMaxCapsules`): end A with the radius (metres), end B.
    struct CapsuleList {
        std::vector<glm::vec4> a;
        std::vector<glm::vec4> b;
    } capsules;
    static constexpr int kMaxCapsules = 32;
    std::vector<ReflectionCapture> reflectionCaptures;
    uint64_t captureSceneHash = 0;
    uint32_t captureGatherCounter = 0;
    std::vector<WaterBody> waterBodies;
    std::vector<MistWall> mistWalls;
    std::vector<Decal> decals;
    std::vector<MotionRecord> motionHistory; ///< by entity index
    std::vector<uint32_t> occludedEntities;
    std::vector<ExternalDrawProvider> externalDrawProviders;
    /// Diagnosis hook: may edit a program's two stage sources before `init` builds them.
    std::function<void(const std::string& program, std::string& vertex, std::string& fragment)> sourceEdit;

    // --- draw uniforms, depth prepass, lighting pass, tonemap and the frame's sun ----------------------------

    /// Texture unit of the joint texture in every mesh program.
    static constexpr int kJointTextureUnit = 31;
    /// A landscape's detail textures gathered into one sRGB texture array.
    struct LayerArray {
        uint32_t texture = 0; ///< GL_TEXTURE_2D_ARRAY; 0 until built
        int side = 0; ///< texels per side of every layer
        int layers = 0;
        bool whole = false; ///< built from fully resident textures
    };
    /// What the last lit draw left bound; cleared whenever the program changes.
    struct DrawCache {
        const Shader* program = nullptr;
        const Material* material = nullptr;
        const void* landscape = nullptr;
        int lod = -1;
    };
    /// The sky state that the frame's sun update fills and `setSkyUniforms` hands on.
    struct SkyState {
        glm::vec3 sunDirection{0.0f, 1.0f, 0.0f}; ///< unit vector towards the sun (or the moon at night)
        glm::vec3 sunColor{0.0f}; ///< radiance reaching the ground
        glm::vec3 sunRaw{0.0f}; ///< radiance above the atmosphere
        glm::vec3 skyZenith{0.0f}, skyHorizon{0.0f}, groundColor{0.0f}, skyFogColor{0.0f}, groundSun{0.0f};
        glm::vec4 skyFog{0.0f};
        float skyScale = 1.0f;
        float mieScale = 1.0f;
        float skyLightIntensity = 0.75f;
        glm::vec3 skyLightColor{1.0f};
        glm::vec3 groundAlbedo{0.3f};
        int skyStyle = 0;
        float skyStyleBrightness = 1.0f;
        glm::vec3 whiteBalance{1.0f}; ///< divisor of every raw radiance before upload
        float sunDiskAngle = 1.4f; ///< degrees
        glm::vec3 atmosphereSunDirection{0.0f, 1.0f, 0.0f}, atmosphereSunRaw{0.0f};
        glm::vec3 atmosphereMoonDirection{0.0f, 1.0f, 0.0f}, atmosphereMoonRaw{0.0f};
        glm::vec3 sunDiskColor{0.0f};
        glm::vec4 sunDiskDirection{0.0f}, moonDiskDirection{0.0f};
        float night = 0.0f; ///< 0 day .. 1 night
    };

    /// The graph program that replaces `passProgram` for the material, in use
    /// and with its uniforms set; null when the caller keeps its own program.
    Shader* materialProgram(Shader& passProgram, const Material* material);
    /// Sets the classic material uniforms and binds the material's maps.
    void setMaterialUniforms(Shader& program, const Material& material, int debugIndex);
    /// Replaces the shader hook and moves the hook generation on.
    void setShaderHook(std::function<void(Shader&)> hook);
    /// The pre-integrated skin scattering table, n x n RGB, row = curvature, column = cosine.
    static std::vector<glm::vec3> skinScatteringTable(int n);
    /// The lit programs' fitted curve of that table.
    static glm::vec3 skinScatterFit(float x, float k);

    /// Sets the per-draw uniforms of a mesh draw list item and draws it when
    /// the draw filter lets it through. `drawMode` 1 for lit passes, 0 otherwise.
    bool setModelUniforms(Shader& program, const DrawItem& item, int drawMode);
    /// `setModelUniforms` in the lit draw mode.
    bool drawLitModel(Shader& program, const DrawItem& item);
    void drawMaterialGraphModel(Shader& program, const DrawItem& item, int drawMode);
    void drawModel(Shader& program, const DrawItem& item, const Material* material, int drawMode);
    /// The landscape's layer array; with `build`, built or refreshed first. Null when there is none.
    const LayerArray* landscapeLayerArray(const void* landscape, bool build);
    void clearDrawCache() { drawCache = DrawCache{}; }

    /// Depth, view-space normals and (with motion vectors) velocity of everything opaque.
    void prepass(const glm::mat4& view, const glm::mat4& viewProj, const glm::mat4& currentViewProj);
    /// The forward-lit opaque scene, then the sky and overlays, into the lighting target.
    void lightingPass(const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj,
                      const ViewOptions& options, float giIntensity);
    /// Camera, sampler units, sky and sun of a forward-lit program; binds it.
    void setForwardLitUniforms(Shader& program, const Camera& camera, const glm::mat4& view,
                               const glm::mat4& viewProj, const ViewOptions& options, float giIntensity);
    /// Hands the sky state to a program.
    void setSkyUniforms(Shader& program);
    /// Fills the sky state from the scene's sun; returns the sun's contact-shadow flag.
    bool updateEnvironmentLighting(Scene& scene, const Camera& camera);
    /// Tone-mapping gains for a colour temperature (kelvin) and tint; luminance 1.
    static glm::vec3 whiteBalance(float kelvin, float tint);

    // --- instanced meshes, foliage and the instanced draws ---------------------------------------------------

    /// Instanced-mesh caches, the frame's cluster and tree lists, the tree instance buffer and the foliage wind;
    /// made on first use by `instancingState`, released by `releaseInstancing` (render/renderer/InstancedMeshes.h).
    std::shared_ptr<RendererInstanceState> instancing;
    RendererInstanceState& instancingState();
    /// Updates the instanced-mesh caches and lists the frame's visible clusters with their LODs. The caller sets
    /// the state's game-view flag, camera term and orthographic size first.
    void gatherInstancedMeshes(Scene& scene, const glm::vec3& eye, const glm::mat4& viewProj, float lodBias);
    /// Rebuilds a cache from the component and the entity's world matrix.
    void buildInstanceClusters(InstancedMeshCache& cache, const InstancedMeshComponent& component,
                               const glm::mat4& world);
    /// Deletes a cache's instance buffers and drops its parts, clusters and model.
    void releaseInstancedCache(InstancedMeshCache& cache);
    /// Every cache and the tree instance buffer.
    void releaseInstancing();
    /// Culls the painted trees and fills the visible and shadow tree lists and the tree instance buffer.
    void gatherFoliage(Scene& scene, const glm::vec3& eye, const glm::mat4& viewProj);
    /// Draws a cluster list with a pass program: `lit` material uniforms, `countStats` frame statistics,
    /// `writeIds` the entity id + 1 as uId.
    void drawInstanceBatches(Shader& program, const std::vector<InstanceBatch>& list, bool lit, bool countStats,
                             bool writeIds);
    void drawTrees(Shader& program, const std::vector<TreeDraw>& list, bool lit);
    /// The frame's grass batches with a grass program whose view uniforms the caller set.
    void drawGrass(Shader& program);
    /// A cluster's LOD 0..4 (remembered in the cluster for its hysteresis).
    int meshLod(InstancedMeshCache& cache, InstanceCluster& cluster, const glm::vec3& camera, float tanHalfFov);
    /// A LOD index below `lodCount` for a screen size, with hysteresis against `previous` (negative: none).
    static int lodForScreenSize(float size, float lodScale, int lodCount, int previous);

    // --- crowds (render/renderer/Crowds.cpp) ------------------------------------------------------------------

    /// One agent type of the scene's crowd with visible agents, for one frame.
    struct CrowdBatch {
        std::shared_ptr<ModelAsset> model; ///< shared with the crowd's bake
        std::vector<int> paletteIndices; ///< per skin of the model: its baked matrices in `skinPalettes`
        std::vector<int> jointsPerFrame; ///< per skin: joints of one baked frame (0 when the bake has none)
        uint32_t buffer = 0; ///< GL buffer of the batch's 96-byte instance records (one of `crowdBuffers`)
        int instanceCount = 0;
        std::array<int, 4> lodFirst{}; ///< first record of each distance band
        std::array<int, 4> lodCount{}; ///< records of each distance band
        bool castsShadow = true;
    };
    /// The crowd's draw batches of a scene registry, or null without a crowd (filled by the game AI's owner).
    using CrowdSource = std::function<const std::vector<AI::Mass::CrowdBatch>*(entt::registry&)>;
    CrowdSource crowdSource;
    std::vector<CrowdBatch> crowdBatches; ///< this frame's
    std::vector<uint32_t> crowdBuffers; ///< GL buffers, reused by batch position from frame to frame
    bool collectMovingCasters = false; ///< the crowd adds its visible casting agents to `movingCasterSpheres`
    std::vector<glm::vec4> movingCasterSpheres; ///< centre and radius (metres), read by the virtual shadow maps
    /// Culls the crowd's agents against the view, splits them into four distance bands, uploads one instance
    /// buffer per type and appends the types' baked matrices to `skinPalettes`. Once a frame, in the gather,
    /// before the joint texture is uploaded.
    void buildCrowdBatches(entt::registry& registry, const glm::mat4& viewProj, const Camera& camera);
    /// Draws every batch with a pass program that is in use: `materialPass` for the lit pass, `countStatistics`
    /// to count draws, `shadowPass` for shadow maps (casting types only, one LOD coarser).
    void drawCrowdBatches(Shader& program, bool materialPass, bool countStatistics, bool shadowPass);
    /// Deletes the crowd's GL buffers and drops the batches. Context current.
    void releaseCrowdBatches();
    /// The distance band (0..3) of an agent `distance` metres from the camera at a LOD distance scale.
    static int crowdBand(float distance, float lodDistanceScale);

    /// The tonemap composite of the picture into the picture target.
    void tonemapComposite(const PostProcessComponent& postProcess, const ViewOptions& options, uint32_t picture);
    /// FXAA of the picture target into the FXAA target.
    void fxaaPass();

    uint64_t shaderHookGeneration = 0; ///< raised by every setShaderHook, from one counter shared by all renderers
    DrawCache drawCache;
    std::vector<float> jointBases; ///< per skin palette: its first matrix in the joint texture
    std::unordered_map<std::string, LayerArray> layerArrays; ///< by the layer paths, each followed by a line feed
    std::vector<const void*> autoMaterialLandscapes; ///< landscapes whose layers use the automatic material
    int materialSwitches = 0; ///< lit material binds of the frame
    int64_t lodTriangles = 0; ///< triangles the lit draws would have had at LOD 0
    std::array<int, 6> lodHistogram{}; ///< lit draws by LOD
    size_t grassClumpCount = 0; ///< instances of the frame's grass list
    SkyState sky;
    float nightFactor = 0.0f;
    float sunPenumbra = 0.0f; ///< tan(source angle / 2)
    bool sunContactShadows = false;
    float previousAnimationTime = 0.0f; ///< the animation clock of the frame before, seconds
    bool lightShaftsDrawn = false;
    float frameReflectionIntensity = 1.0f; ///< the level's reflection intensity this frame
    /// The frame's weather on surfaces as the lit programs read it (uWeather): wetness, snow cover, puddles, and 1
    /// when either of the first two is active (else 0). Taken from the scene by each gather.
    glm::vec4 frameWeather{0.0f};
    bool frameJittered = false; ///< this frame's projection carries the temporal jitter
    Scene* effectsScene = nullptr; ///< the scene of the frame, for the passes inside the lighting pass; null outside
    float effectsStep = 0.0f; ///< the frame's time step, seconds
    /// Recomputes `jointBases` from the frame's skin palettes.
    void updateJointBases();

    // --- local lights and the forward-lit set-ups the passes share ------------------------------------------

    /// The frame's local lights: sorted (in view first, nearest first), cut to the active ones, faded.
    std::vector<LocalLight> localLights;
    /// Fades, the keys of the frame before, shadow slots and light functions; made by the first gather.
    std::shared_ptr<LocalLightState> localLightState;
    /// Gathers the point, spot and rect lights into `localLights`, with their fades and shadow slots.
    void gatherLocalLights(Scene& scene, const Camera& camera, float deltaSeconds);
    /// The local-light arrays, shadow cubes (on `shadowUnit`), profile atlas and light functions of a bound program.
    void setLocalLightUniforms(Shader& program, int shadowUnit);
    /// The four sun cascades, the far shadow and the virtual-shadow uniforms of a program.
    void setCascadeUniforms(Shader& program);
    /// The reflection captures of the frame, their cube array on `unit`.
    void setCaptureUniforms(Shader& program, int unit);
    /// The frame's mist walls over the lit opaque scene.
    void drawMistWalls(const Camera& camera, const glm::mat4& viewProj);

    // --- upscalers, occlusion culling, frame generation ------------------------------------------------------

    /// KSR, frame generation, GPU timing and dynamic resolution; made on first use by `UpscalerState::create`,
    /// released by `SuperResolution::release`.
    std::shared_ptr<UpscalerState> upscalers;
    /// GPU occlusion culling: read-backs in flight and this frame's depth pyramid; made on first use.
    std::shared_ptr<OcclusionState> occlusionState;

    // --- built lighting at draw time and object picking ------------------------------------------------------

    /// Lightmaps and baked probes of the scene's built lighting: made by the first frame, dropped by `releaseGpu`.
    std::shared_ptr<LightmapState> lightmapState;
    /// The entity visible at pixel (x, y) of the output picture, y counted from the top: gathers the scene as a frame
    /// would and draws every mesh in view into the pick target with its id. The null entity (all bits set) for empty
    /// space, a pixel outside the picture or an id that no longer names a live entity. The draw lists keep what
    /// this gather made.
    uint32_t pick(Scene& scene, const Camera& camera, const ViewOptions& options, int x, int y);

    // --- landscape grass -------------------------------------------------------------------------------------

    /// The grass tile cache and this frame's batches (render/renderer/Grass.h); made by `init`, emptied by
    /// `releaseGpu`.
    std::shared_ptr<RendererGrassState> grass;

    // --- sun shadow cascades, sun and sky update, sky and environment captures -------------------------------

    /// The cascade records, the sky update's other per-frame values and the environment captures' bookkeeping;
    /// made on first use by `SunSky::state` (render/renderer/SunSky.h).
    std::shared_ptr<SunSkyState> sunSky;
    /// Cloud uniforms of a program; binds the cloud noise volume on `unit`.
    void setCloudUniforms(Shader& program, const SkyAtmosphereComponent& sky, int unit);
    /// The mean ground colour around the camera from the landscape under it; 0.3 grey without one.
    glm::vec3 groundAlbedoAround(Scene& scene, const Camera& camera);
    /// Renders the sky into an environment set: sky cube, specular cube, irradiance cube.
    void captureEnvironment(const EnvironmentSet& set);
    /// Writes the output set as the blend of sets A and B by `t`.
    void blendEnvironment(float t);
    /// Decides when the environment is captured and blended; `smooth` for game views. `dt` seconds.
    void updateEnvironment(float dt, bool smooth);
    /// The sun's cascaded shadow map; leaves the cascade framebuffer bound.
    void shadowPass(const Camera& camera, float aspect);
    /// Cube shadows of the local lights with a shadow slot on `localShadowArray`; not part of the frame (the
    /// lighting state draws the frame's local shadows).
    void localShadowPass();

    // --- clouds, screen-space AO and GI, composite and fog, TAA, post effects --------------------------------

    /// Marches the cloud layer into the cloud history pair (render/renderer/Clouds.cpp). `clouds` is the frame's copy
    /// of the sky's settings.
    void cloudsPass(const Camera& camera, const glm::mat4& viewProj, const SkyAtmosphereComponent& clouds);
    /// The size the cloud histories want: a quarter of the render size, a half with voxel GI; each side at least 1.
    glm::ivec2 cloudHistorySize() const;
    /// The latest clouds: rgb the light towards the eye, a the transmittance.
    uint32_t cloudTexture() const;
    int cloudHistoryIndex = 0; ///< the cloud history holding the latest clouds
    glm::vec2 previousWindOffset{0.0f}; ///< metres, of the last frame with clouds
    bool cloudsDrawn = false; ///< the cloud pass drew this frame
    /// Ambient occlusion into the AO target: all ones when `enabled` is false. `radius` metres.
    void ssaoPass(const glm::mat4& proj, bool enabled, float radius, float intensity);
    /// Screen-space GI trace and temporal filter; returns the new GI history index.
    int ssgiPass(const glm::mat4& proj, const glm::mat4& viewProj, const glm::mat4& prevViewProj);
    /// Stores `on` as the GI enabled flag; runs `ssgiPass` when on, else marks the history for a restart.
    void updateScreenSpaceGI(const glm::mat4& proj, const glm::mat4& viewProj, const glm::mat4& prevViewProj, bool on);
    int giHistoryIndex = 0; ///< the GI history holding the latest result
    bool ssgiEnabled = false; ///< screen-space GI ran this frame
    /// The height fog marched at half size; runs only when enabled, volumetric and dense, and not for a 2D view.
    void volumetricFogPass(Scene& scene, const Camera& camera, const glm::mat4& viewProj, bool enabled);
    /// GI, reflections, outlines and fog over the lit picture, into the composite target.
    void compositePass(Scene& scene, const Camera& camera, const glm::mat4& proj, const glm::mat4& view,
                       const glm::mat4& viewProj, uint32_t viewMode);
    /// The voxel GI inputs of the composite ("uVoxelGI", "uVoxelGIIntensity", "uVoxelGITex" on `unit`).
    void setVoxelGIUniforms(Shader& program, int unit, float intensity);
    bool volumetricFogDrawn = false; ///< the volumetric fog pass ran this frame
    /// Temporal anti-aliasing of the composite; returns the history texture it wrote.
    uint32_t taaPass(const glm::mat4& viewProj);
    int taaHistoryIndex = 0; ///< the TAA history holding the latest picture
    /// One full-screen triangle from the empty vertex array.
    void drawFullscreenTriangle();
    /// Motion blur of `color` into a post target; returns the texture it wrote. `shutter` scales the motion.
    uint32_t motionBlurPass(uint32_t color, const glm::mat4& inverseViewProj, const glm::mat4& previousViewProj,
                            float shutter);
    /// Depth of field with auto focus; returns the texture it wrote. `frameTime` seconds.
    uint32_t depthOfFieldPass(uint32_t color, const Camera& camera, const PostProcessComponent& postProcess,
                              float frameTime);
    /// Histogram and eye adaptation of `color`; `frameTime` seconds.
    void exposurePass(uint32_t color, float frameTime);
    /// The bloom chain from `color`, level 0 holding the result. `exposure`: compensation, maximum auto exposure,
    /// auto exposure on (1) or off (0).
    void bloomPass(uint32_t color, float threshold, const glm::vec3& exposure, float minExposure);
    /// Light shafts towards the sun into the light-shaft target; false when none were drawn.
    bool lightShaftsPass(uint32_t color, const glm::mat4& viewProj, const glm::vec3& cameraPosition);
    /// The adapted luminance (log2 of the average) the eye adaptation wrote last.
    uint32_t adaptedLuminanceTexture() const;
    int adaptedIndex = 0; ///< the adapted-luminance slot holding the latest value
    int focusIndex = 0; ///< the focus slot holding the latest focus distance

    // --- water, particles and the see-through pass -----------------------------------------------------------

    /// The polar grid every water body is drawn with (render/renderer/Water.cpp).
    std::shared_ptr<Mesh> makeWaterGrid();
    /// The frame's water bodies into the bound lighting target; leaves depth writes off. `ssr` screen reflections.
    void drawWater(const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj, bool ssr);

    /// A CPU particle batch of the frame: `instanceCount` records of three vec4 in `particleVertices`.
    struct ParticleBatch {
        bool additive = false;
        bool smoke = false;
        uint32_t firstInstance = 0;
        uint32_t instanceCount = 0;
        bool stretched = false;
        uint32_t sprite = 0; ///< texture; 0 for none
        int columns = 1; ///< flipbook grid
        int rows = 1;
        bool ribbon = false;
    };
    std::vector<ParticleBatch> particleBatches;
    /// Instance records, three per particle: position and size, colour, (turn, seed, frame) or the streak.
    std::vector<glm::vec4> particleVertices;
    size_t particleInstanceBytes = 0; ///< the size `particleInstanceVbo` was specified with
    /// A particle set on the card: two halves of position + age and velocity + life textures (RGBA32F).
    struct GpuParticleSet {
        std::array<uint32_t, 2> positions{}, velocities{}, framebuffers{};
        uint32_t overLife = 0; ///< 32 x 2 colour and size table; 0 without curves
        uint32_t overLifeRevision = 0;
        int side = 0; ///< slots per row; 0 means no textures
        int current = 0; ///< the half holding the current state
        int cursor = 0; ///< the next slot to be born
        uint64_t lastUse = 0; ///< the frame number of the last request
        float endTime = -1.0f; ///< system time after which the emitter has nothing left to simulate
    };
    /// Sets are keyed by the scene, the entity and the emitter index.
    struct GpuParticleKey {
        const Scene* scene = nullptr;
        uint32_t entity = 0;
        int32_t emitter = 0;
        bool operator<(const GpuParticleKey& other) const;
    };
    /// A birth request beside the emitter's own emission.
    struct GpuParticleSpawn {
        glm::vec3 position{0.0f};
        int count = 0;
        glm::vec4 velocity{0.0f}; ///< velocity and spread
        float radius = 0.0f;
    };
    /// One visible GPU emitter of the frame.
    struct GpuParticleJob {
        GpuParticleSet* set = nullptr;
        const ParticleState* emitter = nullptr;
        glm::vec3 origin{0.0f};
        glm::vec3 tint{1.0f};
        float scale = 1.0f;
        float dt = 0.0f; ///< seconds
        float time = 0.0f; ///< emitter time, seconds
        int spawnCount = 0;
        std::vector<GpuParticleSpawn> spawns;
        bool collide = false;
        bool draw = true;
    };
    /// The landscape height field GPU particles land on.
    struct GpuParticleGround {
        uint32_t heights = 0; ///< R32F res x res
        uint32_t holes = 0; ///< R8 (res - 1)^2
        glm::vec3 origin{0.0f};
        float size = 0.0f; ///< metres a side
        int resolution = 0;
        bool holed = false;
        bool present = false;
        const Scene* scene = nullptr;
        uint32_t entity = 0;
        int32_t revision = 0;
    };
    std::map<GpuParticleKey, GpuParticleSet> gpuParticleSets;
    std::vector<GpuParticleJob> gpuEmitters;
    GpuParticleGround gpuParticleGround;
    /// The set of `key`, made or remade for `capacity` slots (side = round(sqrt(capacity))).
    GpuParticleSet& ensureGpuParticleSet(const GpuParticleKey& key, int capacity);
    /// Deletes a set's textures, framebuffers and over-life table; the set stays with side 0.
    void releaseGpuParticleSet(GpuParticleSet& set);
    /// Uploads the height field of the scene's largest square landscape once a ground is wanted.
    void updateGpuParticleGround(Scene& scene);
    /// One simulation step of every GPU emitter job of the frame.
    void simulateGpuParticles(const Camera& camera, const glm::mat4& viewProj);
    /// The frame's particles into the lighting target: the GPU step, CPU batches, then GPU sets.
    void drawParticles(const Camera& camera, const glm::mat4& viewProj);
    /// See-through meshes over the lit picture, farthest first.
    void transparentPass(const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj,
                         const ViewOptions& options, float giIntensity);

private:
    struct GatherView;
    bool buildPrograms();
    void makeFixedObjects();
    void releaseTargets();
    void makeTarget(Framebuffer& target, int width, int height, const std::vector<Framebuffer::ColorFormat>& formats,
                    bool ownDepth, uint32_t borrowedDepth, bool& ok);
    void renderStages(Scene& scene, const Camera& camera, const ViewOptions& options);
    void drawFade(const ViewOptions& options);
    void gatherStaticMeshes(Scene& scene, const GatherView& view);
    /// One glowing panel item per rect light that shows its source; its material lives until the next gather.
    void gatherRectLightSources(Scene& scene, const GatherView& view);
    /// Rebuilds every landscape's dirty chunks and adds one item per chunk (LandscapeLayers.cpp).
    void gatherLandscapes(Scene& scene, const GatherView& view, const ViewOptions& options);
    void gatherSkeletalMeshes(Scene& scene, const GatherView& view, const ViewOptions& options);
    void gatherExternalDraws(Scene& scene, const GatherView& view, const ViewOptions& options);
    void gatherEnvironmentLists(Scene& scene, const GatherView& view);
    void uploadJointTexture();
    void recordMotion(uint32_t entity, size_t firstItem);
    void gatherParticles(Scene& scene, const GatherView& view);
    void gatherMeshParticles(ParticleSystemComponent& system, ParticleState& emitter, const GatherView& view);
    void gatherSprites(ParticleSystemComponent& system, ParticleState& emitter, const GatherView& view);
    void gatherRibbon(ParticleSystemComponent& system, ParticleState& emitter);
    static ParticleBatch particleBatchOf(const ParticleState& emitter);

    std::deque<Material> rectSourceMaterials_; ///< the panels' materials of this gather (stable addresses)
    std::vector<ExternalDraw> externalScratch_;
    std::vector<std::shared_ptr<Mesh>> externalMeshes_; ///< keeps the external meshes of this gather alive
    std::vector<std::shared_ptr<void>> gatherKeepAlive_; ///< models drawn this gather
    float orthoTerm_ = 0.0f;
    float projectionFactor_ = 1.0f;
    float lodScale_ = 1.0f;
    glm::vec3 gatherCamera_{0.0f};
    std::vector<size_t> particleOrder_; ///< scratch of the sprite sort
    /// A character that may cast capsule shadows this frame.
    struct CapsuleCandidate {
        float distance = 0.0f; ///< metres to the camera
        const ModelAsset* model = nullptr; ///< kept alive by `gatherKeepAlive_`
        const std::vector<glm::mat4>* bones = nullptr; ///< the animator's node matrices; null for the rest pose
        glm::mat4 world{1.0f};
    };
    std::vector<CapsuleCandidate> capsuleCandidates_;
    /// Asks the nearest candidates for their capsules while the list stays within `kMaxCapsules`.
    void gatherCapsules();
    std::array<std::vector<InstanceRecord>, 4> crowdBands_; ///< scratch of the crowd's distance bands
    std::vector<InstanceRecord> crowdInstances_; ///< scratch: one crowd type's records, band after band
};

/// Sets the material's texture transform ("uUVRow0", "uUVRow1") on the program
/// in use, or resets it to the identity when the program holds another one;
/// an untransformed draw on an untransformed program sets nothing.
void setUVTransform(Shader& program, const Material* material);

/// Bloom weight of the tone mapping when the level's bloom threshold is negative: clamp(0.13 x, 0, 0.5).
float bloomWeight(float bloomIntensity);

/// The paint layers a landscape draws, 4 to 8: the highest of layers 5 to 8
/// with a texture path, raised by the highest channel of the second weight map
/// holding any paint (that part cached with the change count and byte count).
int landscapeLayerCount(const LandscapeComponent& landscape);
