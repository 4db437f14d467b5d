#pragma once
/// The lighting side of the OpenGL renderer: the one `RendererLightingState`
/// record that a `Renderer` holds through `Renderer::lighting`, and the
/// `RendererLighting` functions that work on it (frame start, static caster
/// tracking, the cached far sun cascade, the cached cube shadows of the local
/// lights, the statistics texts, the record's life).
///
/// The record is made by `RendererLighting::init` (or the probe settings) and
/// emptied by `RendererLighting::release`. Its GL names belong to the context
/// that was current when it was made; a record destroyed while another context
/// is current deletes nothing on the GPU.
///
/// Main thread only, with the renderer's OpenGL context current; no locks.

#include "gpu/gl/Framebuffer.h"
#include "gpu/gl/Shader.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Mesh;
class Renderer;
class Scene;
struct Camera;
struct VoxelGIState;
namespace Lighting {
struct BuiltData;
struct Environment;
} // namespace Lighting

/// Probe GI settings (filled in by the probe GI).
struct ProbeGISettings {
    float spacing = 4.0f; ///< metres between probes
    int budget = 8; ///< probes captured per frame
};

/// One grid of GI probes (filled in by the probe GI).
struct ProbeSet {
    bool active = false;
    glm::vec3 origin{0.0f};
    std::array<int32_t, 3> count{0, 0, 0};
    int firstTile = 0;
    std::vector<uint8_t> captured; ///< per probe: 1 once captured
};

/// A static shadow caster as the tracking last saw it.
struct CasterRecord {
    uint64_t hash = 0;
    glm::vec4 sphere{0.0f}; ///< centre, radius
    int frame = 0; ///< `frameNumber` when last seen
};

/// A caster's identity: the (entity, mesh) pair of a draw item, or an
/// instance batch (entity 0, `second` = the batch id with its top bit flipped).
struct CasterKey {
    uint64_t first = 0;
    uint64_t second = 0;
    bool operator==(const CasterKey&) const = default;
};
struct CasterKeyHash {
    size_t operator()(const CasterKey& key) const noexcept;
};

/// The static-caster cube of one shadow slot.
struct LocalShadowCacheEntry {
    glm::vec4 sphere{-1.0f}; ///< light position and range when drawn; -1s for a slot never drawn
    uint32_t faceMask = 0; ///< bit f set: face f was culled when drawn
    uint64_t key = 0; ///< hash of the static casters drawn
    std::vector<glm::vec4> movers; ///< moving casters near the light at its last update
    bool valid = false;
};

/// What the cube-shadow pass reads of one light of the frame's list
/// (`Renderer::localLights`, whose gathering hands out the shadow slots).
struct LocalShadowLight {
    glm::vec3 position{0.0f};
    float range = 0.0f;
    glm::vec3 forward{0.0f, 0.0f, -1.0f}; ///< spot direction or rect normal
    float cone = -2.0f; ///< cosine of the outer cone (spot), -2 point, -3 rect
    int slot = -1; ///< -1 none, else 0..7
};

/// The shadow counters of the last frame, read by the statistics text.
struct ShadowFrameStats {
    bool farOn = false; ///< the far cascade was in use
    bool farDrawn = false; ///< the far cascade was drawn this frame
    int localLights = 0; ///< lights with a cube shadow
    int facesDrawn = 0; ///< cube faces copied into the live array
    int facesFromCache = 0; ///< cube faces left as they were
    int shadowDraws = 0; ///< meshes drawn into the far cascade and the cubes this frame (the sun pass counts its own)
    int localShadowPasses = 0; ///< local shadow passes run on this record
    bool virtualSun = false; ///< virtual shadow maps took the sun this frame (also read from the sun pass)
    /// The virtual shadow maps' figures, in the order of the statistics text.
    int vsmLevels = 0, vsmPagesNeeded = 0, vsmPagesDrawn = 0, vsmPagesCached = 0, vsmPagesMissing = 0,
        vsmMovingOver = 0, vsmPoolUsed = 0, vsmPoolPages = 0;
    float vsmPoolMegabytes = 0.0f, vsmMilliseconds = 0.0f;
};

struct RendererLightingState {
    static constexpr int kShadowSlots = 8;
    static constexpr int kLocalShadowSize = 512;

    RendererLightingState();
    ~RendererLightingState();
    RendererLightingState(const RendererLightingState&) = delete;
    RendererLightingState& operator=(const RendererLightingState&) = delete;

    /// Deletes every GL object of the record (names zeroed) and forgets the
    /// context, so that a later destruction makes no GL call.
    void releaseGpu();

    // 1. Voxel GI.
    std::shared_ptr<VoxelGIState> voxelGI;

    // 2. Probe GI.
    ProbeGISettings probeSettings;
    bool probesDirty = true;
    bool probeProgramsReady = false;
    Shader probeGBufferProgram, relightProgram, integrateProgram, distancesProgram, probeViewProgram;
    int faceSize = 8;
    int tilesPerRow = 64;
    int tileRows = 0;
    int tileCount = 0;
    Framebuffer captureTarget, radianceTarget, irradianceTarget, distanceTarget;
    std::array<ProbeSet, 3> probeSets;
    uint64_t volumeKey = 0;
    bool probesRanThisFrame = false;
    int relightCursor = 0, probeFrames = 0, warmUntil = 0;

    // 3, 4. The frame.
    Scene* scene = nullptr;
    int frameNumber = 0;

    // 5. Static caster tracking.
    std::unordered_map<CasterKey, CasterRecord, CasterKeyHash> casters;
    std::vector<glm::vec4> changedSpheres; ///< centre, radius
    bool castersChanged = false; ///< lowered by the probe GI at the end of the frame
    double castersChangedAt = -1e9; ///< ms of the lighting clock

    // 6. Probe view.
    std::shared_ptr<Mesh> probeMesh;
    uint32_t probeInstanceBuffer = 0;
    int probeInstanceCapacity = 0;

    // 7. Far cascade.
    bool farActive = false;
    bool farValid = false;
    glm::mat4 farViewProj{1.0f};
    glm::vec3 farCenter{0.0f};
    glm::vec3 farSunDirection{0.0f};
    float farReach = 0.0f; ///< m
    float farDepthRange = 0.0f; ///< m
    float farTexel = 0.0f; ///< m
    double farDrawnAt = -1e9; ///< ms
    bool farDrawnThisFrame = false;
    int farLayer = 4;
    bool farPrevValid = false;
    glm::mat4 farPrevViewProj{1.0f};
    glm::vec3 farPrevCenter{0.0f};
    float farPrevReach = 0.0f, farPrevDepthRange = 0.0f, farPrevTexel = 0.0f;

    // 8. Local shadows.
    uint32_t localCacheCubes = 0;
    uint32_t localCacheFbo = 0, localLiveFbo = 0;
    std::array<LocalShadowCacheEntry, kShadowSlots> localCache;
    /// This frame's lights as the cube-shadow pass read them (its scratch, in list order).
    std::vector<LocalShadowLight> shadowLights;
    /// Per slot: the light's position and range when its cube was last brought up to date.
    std::array<glm::vec4, kShadowSlots> slotSpheres{};

    // 9. Built lighting.
    std::shared_ptr<Lighting::BuiltData> builtData;
    std::unordered_set<const Mesh*> uploadedLightmapMeshes;
    std::unordered_map<const Shader*, int> programLightmap;
    uint32_t whiteTexture = 0;
    float sunBake = -1.0f; ///< -1 dynamic, 0..3 shadow-mask channel, 4 baked
    float lightmapIdealDensity = 4.0f;

    // 10. Light functions.
    uint32_t lightFunctionArray = 0;
    std::vector<std::string> lightFunctionPaths;

    // 11, 12, 13.
    double clockSeconds = 0.0;
    double buriedCountedAt = -1e9;
    int buriedCount = 0;
    bool farLayersAllocated = false;

    // 14, 15, 16. Ownership.
    void* glContext = nullptr; ///< `GLContext::currentHandle()` when the record was made
    Renderer* renderer = nullptr;
    bool disposing = false;

    ShadowFrameStats shadowStats;
};

namespace RendererLighting {

/// The 64-bit FNV-1a of this subsystem (its own seed).
constexpr uint64_t kHashSeed = 0x14650fb0739d0383ull;
constexpr uint64_t kHashPrime = 0x100000001b3ull;
uint64_t hashBytes(uint64_t hash, const void* bytes, size_t count);

/// Makes the record when the renderer has none and records the current
/// context and the renderer. True when there is a record afterwards.
bool init(Renderer& renderer);
/// The record's voxel GI pointer; without a record, an emptied static one.
std::shared_ptr<VoxelGIState>& voxelGIState(Renderer& renderer);

/// Per-frame start: frame number, clock, scene, built data, far layers.
void beginFrame(Renderer& renderer, Scene& scene, const Camera& camera);
/// Updates the static caster records from the frame's draw list.
void trackCasters(Renderer& renderer, RendererLightingState& state);

/// The cached far sun cascade.
void farShadowPass(Renderer& renderer, const Camera& camera);
/// "uFarShadow" and friends on a program in use.
void setFarShadowUniforms(Renderer& renderer, Shader& program);
float farFadeWeight(Renderer& renderer);
float farShadowDistance(Renderer& renderer);
/// The far cascade's snapped centre for a camera position and reach b.
glm::vec3 farCenterFor(const glm::vec3& position, float reach);

/// The cube shadows of the frame's local lights that hold a shadow slot.
void localShadowPass(Renderer& renderer);
/// Bit f set when face f of the light's cube is culled (spot and rect lights
/// skip the faces that look against their forward axis).
uint32_t culledFaceMask(const LocalShadowLight& light);
/// The slot whose cache holds this light's cube (position, range and culled
/// faces equal), or -1: the gathering keeps a light on its cached slot.
int cachedSlotFor(const RendererLightingState& state, const LocalShadowLight& light);
bool sphereTouchesCubeFace(int face, const glm::vec3& centre, float radius);
/// The mover test of a face: within two radii of the light, or the sphere reaches the face's frustum.
bool moverTouchesFace(int face, const glm::vec3& lightPosition, const glm::vec4& mover);
/// View matrix of cube face f (OpenGL cube-map axes).
glm::mat4 cubeFaceView(const glm::vec3& position, int face);

std::string shadowStatsText(const Renderer& renderer);
std::string giStatsText(const Renderer& renderer);
Lighting::Environment environment(const Renderer& renderer);

/// Forgets every cache (casters, far cascade, cubes); the GL objects stay.
void resetCaches(Renderer& renderer);
/// Releases the record's GL objects and drops it (not while it is being destroyed).
void release(Renderer& renderer);

} // namespace RendererLighting
