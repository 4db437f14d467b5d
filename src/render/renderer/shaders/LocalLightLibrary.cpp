// The local-light library every lit program compiles ahead of its stage:
// the uniform arrays that `Renderer::setLocalLightUniforms` fills (sixteen
// lights at most, uLocalCount of them valid) and the functions that turn one
// light into its shape (spot cone and light profile), its emitter term, its
// projected picture and a rect panel's irradiance. Attenuation, shadows and
// the BRDF are the lit stage's; this library only answers per-light factors.
//
// Packing of light i: uLocalPos (position, range), uLocalColor (colour times
// intensity and fade, shadow slot or -1), uLocalSpot (forward axis, cos outer
// or -2 point, -3 rect), uLocalParams (1 / cone width, source radius, profile
// row or -1, contact-shadow length), uLocalAxisX (rect half width axis or the
// profile axis, baked state), uLocalAxisY (rect half height axis, or the
// light function's scale and offset, its layer or -1).

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kLocalLightCommon[] = R"(#define MAX_LOCAL_LIGHTS 16
uniform int uLocalCount;
uniform vec4 uLocalPos[MAX_LOCAL_LIGHTS];
uniform vec4 uLocalColor[MAX_LOCAL_LIGHTS];
uniform vec4 uLocalSpot[MAX_LOCAL_LIGHTS];
uniform vec4 uLocalParams[MAX_LOCAL_LIGHTS];
uniform vec4 uLocalAxisX[MAX_LOCAL_LIGHTS];
uniform vec4 uLocalAxisY[MAX_LOCAL_LIGHTS];
uniform samplerCubeArrayShadow uLocalShadow;
uniform sampler2D uIES;
uniform sampler2DArray uLightFunctions;

bool localIsSpot(int i) {
    return uLocalSpot[i].w > -1.5;
}

bool localIsRect(int i) {
    return uLocalSpot[i].w < -2.5;
}

// Cone and light profile towards the receiver; L points from it to the light.
float localShape(int i, vec3 L) {
    float s = 1.0;
    vec3 forward = uLocalSpot[i].xyz;
    if (localIsSpot(i)) {
        float cone = clamp((dot(-L, forward) - uLocalSpot[i].w) * uLocalParams[i].x, 0.0, 1.0);
        s = cone * cone;
    }
    float row = uLocalParams[i].z;
    if (row >= 0.0) {
        vec3 axis = (localIsSpot(i) || localIsRect(i)) ? forward : uLocalAxisX[i].xyz;
        float u = acos(clamp(dot(-L, axis), -1.0, 1.0)) / 3.14159265;
        s *= texture(uIES, vec2(u * 255.0 / 256.0 + 0.5 / 256.0, (row + 0.5) / 32.0)).r;
    }
    return s;
}

// A rect light is a Lambertian panel seen as a point.
float localEmitter(int i, vec3 L) {
    return localIsRect(i) ? max(dot(-L, uLocalSpot[i].xyz), 0.0) : 1.0;
}

// The light's projected picture; 1 without one.
float lightFunction(int i, vec3 L) {
    float layer = uLocalAxisY[i].w;
    if (layer < 0.0) {
        return 1.0;
    }
    vec3 d = -L;
    vec2 uv;
    if (localIsSpot(i)) {
        vec3 f = uLocalSpot[i].xyz;
        vec3 up = abs(f.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
        vec3 r = normalize(cross(up, f));
        vec3 u = cross(f, r);
        float c = clamp(uLocalSpot[i].w, -0.99, 0.999);
        float tanOuter = sqrt(max(1.0 - c * c, 1e-6)) / max(c, 1e-3);
        uv = vec2(dot(d, r), dot(d, u)) / (max(dot(d, f), 1e-3) * tanOuter) * 0.5 + 0.5;
    } else {
        d /= max(abs(d.x) + abs(d.y) + abs(d.z), 1e-8);
        vec2 e = d.xz;
        if (d.y < 0.0) {
            vec2 folded = vec2(1.0 - abs(e.y), 1.0 - abs(e.x));
            e = vec2(e.x >= 0.0 ? folded.x : -folded.x, e.y >= 0.0 ? folded.y : -folded.y);
        }
        uv = e * 0.5 + 0.5;
    }
    return texture(uLightFunctions, vec3(uv * uLocalAxisY[i].x + uLocalAxisY[i].yz, layer)).r;
}

// Irradiance from a rect panel at receiver p with normal N, divided by the
// light's intensity.
float rectIrradiance(int i, vec3 p, vec3 N) {
    vec3 c = uLocalPos[i].xyz;
    vec3 X = uLocalAxisX[i].xyz;
    vec3 Y = uLocalAxisY[i].xyz;
    vec3 q[4];
    q[0] = normalize(c - X - Y - p);
    q[1] = normalize(c + X - Y - p);
    q[2] = normalize(c + X + Y - p);
    q[3] = normalize(c - X + Y - p);
    float sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec3 a = q[(k + 1) & 3];
        vec3 b = q[k];
        float theta = acos(clamp(dot(a, b), -0.9999, 0.9999));
        sum += dot(cross(a, b), N) * theta / max(sin(theta), 1e-4);
    }
    return max(sum, 0.0) * 0.5 / max(4.0 * length(X) * length(Y), 1e-8);
}
)";

} // namespace RendererShaders
