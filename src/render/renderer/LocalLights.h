#pragma once
/// Local lights of a frame: the point, spot and rect lights that the lit
/// programs shade through fixed uniform arrays (at most `kMaxLocalLights`).
///
/// The renderer owns the frame's list (`Renderer::localLights`, rebuilt by the
/// gather every frame) and one `LocalLightState` that survives between frames:
/// the fades of lights entering and leaving the active set, the keys gathered
/// in the frame before and what each of the eight shadow slots holds. The
/// light-function pictures and their texture array live in the lighting record
/// (`RendererLightingState`). The list stays valid until the next gather.
///
/// Main thread only, with the renderer's context current for the functions
/// that touch GL (`updateLights`, `bindLightFunctions`, `releaseLightFunctions`).

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Renderer;
class Scene;
class Shader;

inline constexpr int kMaxLocalLights = 16; ///< lights the lit programs shade (MAX_LOCAL_LIGHTS)
inline constexpr int kLocalShadowSlots = 8; ///< cubes of the local shadow array
inline constexpr int kMaxLightFunctions = 8; ///< layers of the light-function array

/// The kind of a local light, as it stands in the top byte of its key.
enum LocalLightKind : std::uint8_t {
    LocalLightPoint = 1,
    LocalLightRect = 2,
    LocalLightSpot = 3,
    LocalLightParticles = 4, ///< the light of a particle system (a point light)
};

/// A light's key, unique within a frame and stable between frames:
///
///   63      56 55                  32 31                          0
///  +----------+----------------------+-----------------------------+
///  |   kind   |        zero          |          entity id          |
///  +----------+----------------------+-----------------------------+
inline constexpr int kLocalLightKindShift = 56;
inline constexpr std::uint64_t kLocalLightEntityMask = 0xFFFFFFFFull;
static_assert((kLocalLightEntityMask >> 32) == 0 && kLocalLightKindShift + 8 == 64);

/// Cone value of a point light and of a rect light (a spot light holds the cosine of its outer angle).
inline constexpr float kPointConeValue = -2.0f;
inline constexpr float kRectConeValue = -3.0f;

/// One light of the frame's list, in the order the uniforms are packed.
struct LocalLight {
    glm::vec3 position{0.0f}; ///< metres; a rect light's panel centre
    float range = 0.0f; ///< metres: the attenuation radius
    glm::vec3 color{0.0f}; ///< linear colour times intensity, times the smoothed fade
    glm::vec3 forward{0.0f, -1.0f, 0.0f}; ///< spot axis, rect facing; (0, -1, 0) for point lights
    float cone = kPointConeValue; ///< cos outer (spot), -2 point, -3 rect
    float inverseConeWidth = 0.0f; ///< 1 / (cos inner - cos outer), spot lights
    bool castShadows = false;
    float sourceRadius = 0.0f; ///< metres
    std::int32_t shadowSlot = -1; ///< 0..7, -1 none
    float distance = 0.0f; ///< metres to the camera
    glm::vec3 axisX{0.0f}; ///< rect: right axis times half the width; point: the profile's axis
    glm::vec3 axisY{0.0f}; ///< rect: up axis times half the height
    float iesProfile = -1.0f; ///< profile row, -1 none
    bool inView = false; ///< the range sphere touches the view
    std::uint64_t key = 0; ///< see kLocalLightKindShift
    float contactShadowLength = 0.0f; ///< metres, at least 0
    std::uint8_t mobility = 2; ///< LightMobility
    // Written by RendererLighting::updateLights every frame.
    std::int32_t bakedChannel = -1; ///< -1 dynamic, 0..3 shadow-mask channel (Stationary), 4 Static
    std::int32_t lightFunction = 0; ///< 0 none, else the layer + 1
    float lightFunctionScale = 1.0f; ///< at least 0.01
    glm::vec2 lightFunctionOffset{0.0f};
    std::uint32_t entity = 0;

    LocalLightKind kind() const { return static_cast<LocalLightKind>(key >> kLocalLightKindShift); }
    bool isRect() const { return cone < -2.5f; }
    bool isSpot() const { return cone > -1.5f; }
};

/// What a local shadow slot holds: written by the local shadow pass when it draws the slot.
struct LocalShadowSlot {
    glm::vec4 sphere{-1.0f}; ///< the light's position and range; (-1, -1, -1, -1) never drawn
    std::uint8_t culledFaces = 0; ///< bit f: cube face f was left empty
};

/// The local lights' state kept between frames.
struct LocalLightState {
    std::unordered_map<std::uint64_t, float> lightFades; ///< by key, 0..1
    std::vector<std::uint64_t> lastLightKeys; ///< every light gathered in the frame before
    std::array<LocalShadowSlot, kLocalShadowSlots> shadowSlots;
    std::vector<LocalLight> gathered; ///< scratch of the gather
};

namespace LocalLights {

/// The key of an entity's light of a kind.
std::uint64_t keyOf(LocalLightKind kind, std::uint32_t entity);
/// The level night-only lights shine at: the scene's night override when set
/// (0 or more), else the night factor of the sun (0 by day, 1 by night).
float nightLightsLevel(const Scene& scene, float nightFactor);
/// Lights that may hold a shadow slot at a shadow quality: 0, 1, 2 or 8.
int shadowedLightCount(int shadowQuality);
/// Cube faces the shadow pass leaves empty: for spot and rect lights the faces turned
/// away from the forward axis (dot < -0.9); none for point lights. Bit f is face f in
/// the cube-map order +X, -X, +Y, -Y, +Z, -Z.
std::uint8_t culledFaces(const LocalLight& light);
std::uint8_t culledFaces(const glm::vec3& forward, bool pointLight);
/// Sorts the gathered lights (in view first, then nearest), runs the fades and
/// writes the frame's list: the lights that keep a fade, colour times
/// smoothstep(fade). `restart` drops every fade (camera cut, first frame).
void applyFades(LocalLightState& state, std::vector<LocalLight>& gathered, float deltaSeconds, bool restart,
                std::vector<LocalLight>& lights);
/// Gives shadowed lights in view their slots in list order: a slot whose stored
/// light has the same position, range and culled faces is kept; others take
/// the lowest free slot; one light per slot.
void assignShadowSlots(const LocalLightState& state, std::vector<LocalLight>& lights, int shadowQuality);
/// Remembers which light slot `slot` now holds (called by the shadow pass once it drew the slot).
void recordShadowSlot(LocalLightState& state, int slot, const LocalLight& light);

/// The light-function scroll at a clock: pan times fmod(clock, 1000).
glm::vec2 lightFunctionOffset(glm::vec2 pan, double clockSeconds);
/// One 256 x 256 light-function layer from an RGBA picture: nearest sampling,
/// grey = (54 R + 183 G + 19 B) >> 8.
void fillLightFunctionLayer(const unsigned char* rgba, int width, int height, unsigned char* layer);

} // namespace LocalLights

namespace RendererLighting {

/// Per frame, after the gather: each light's baked state and light function;
/// rebuilds the light-function array when the ordered set of pictures changed.
/// Does nothing without the renderer's lighting record.
void updateLights(Renderer& renderer, Scene& scene);
/// Completes the uniform arrays for the first `params.size()` lights: contact
/// shadow length, baked state, light-function scale, offset and layer.
void fillLocalLightExtras(Renderer& renderer, std::vector<glm::vec4>& params, std::vector<glm::vec4>& axisX,
                          std::vector<glm::vec4>& axisY);
/// "uLightFunctions" = 30 and the light-function array on unit 30 (0 without one).
void bindLightFunctions(Renderer& renderer, Shader& program);
/// Deletes the lighting record's light-function array and forgets its pictures.
void releaseLightFunctions(Renderer& renderer);

} // namespace RendererLighting
