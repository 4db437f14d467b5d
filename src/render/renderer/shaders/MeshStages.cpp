// The vertex stages that several programs share: the mesh stage (skinning,
// instancing, wind, UV rows, crown darkening and, with VELOCITY, last frame's
// position), the full-screen triangle and the grass blades.
//
// Every mesh stage declares gl_Position invariant: the prepass, the lighting
// pass and the shadow passes run the same arithmetic on the same inputs, so
// LEQUAL against the prepass depth never drops a surface. A material graph's
// code is spliced in at the "//@KG_VERTEX@" line, after the outputs and
// before the motion block; under MATERIAL_GRAPH_WPO its offset moves the
// current position only (never the previous one), the same in every pass.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kMeshVS[] = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in uvec4 aJoints;
layout(location = 4) in vec4 aWeights;
layout(location = 5) in vec4 aColor;
layout(location = 6) in vec2 aUV1;
layout(location = 8) in mat4 iModel;
layout(location = 12) in vec4 iColor;
layout(location = 13) in vec4 iExtra;

uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform bool uSkinned;
#ifdef KELMOR_GLES
uniform vec3 uUVRow0;
uniform vec3 uUVRow1;
#else
uniform vec3 uUVRow0 = vec3(1.0, 0.0, 0.0);
uniform vec3 uUVRow1 = vec3(0.0, 1.0, 0.0);
#endif
uniform sampler2D uJointTex;
uniform int uJointBase;
uniform int uInstanceJoints;
uniform bool uInstanced;
uniform float uWindStrength;
uniform float uWindHeight;
uniform float uWindFlutter;
uniform float uTime;
uniform float uCanopyAO;
uniform vec3 uCanopyMin;
uniform vec3 uCanopyMax;

invariant gl_Position;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec2 vUV1;
out vec4 vColor;
out vec3 vLocal;
out vec4 vTint;
out float vDamage;
out float vCanopy;
//@KG_VERTEX@ material graph declarations and materialWPO() go here

#ifdef VELOCITY
uniform mat4 uPrevModel;
uniform mat4 uPrevInstanceDelta;
uniform int uPrevJointBase;
uniform float uPrevTime;
uniform mat4 uCurViewProj;
uniform mat4 uPrevViewProj;
out vec4 vCurClip;
out vec4 vPrevClip;
#endif

// The joint matrix at index i of the joint texture: 256 joints a row, four
// texels (one column each) a joint.
mat4 jointMatrix(int i) {
    ivec2 texel = ivec2((i & 255) * 4, i >> 8);
    return mat4(texelFetch(uJointTex, texel, 0), texelFetch(uJointTex, texel + ivec2(1, 0), 0),
                texelFetch(uJointTex, texel + ivec2(2, 0), 0), texelFetch(uJointTex, texel + ivec2(3, 0), 0));
}

mat4 skinMatrix(int base) {
    if (!uSkinned) {
        return mat4(1.0);
    }
    return jointMatrix(base + int(aJoints.x)) * aWeights.x + jointMatrix(base + int(aJoints.y)) * aWeights.y +
           jointMatrix(base + int(aJoints.z)) * aWeights.z + jointMatrix(base + int(aJoints.w)) * aWeights.w;
}

// Whole-tree sway (more at the top) and leaf flutter along the normal.
vec3 applyWind(vec3 wp, mat4 m, vec3 n, float t) {
    float phase = dot(m[3].xz, vec2(0.37, 0.21));
    float b = uWindHeight > 0.0 ? clamp(aPos.y / uWindHeight, 0.0, 1.0) : aWeights.y;
    float f = uWindHeight > 0.0 ? b * uWindFlutter : aWeights.x;
    vec2 gust = vec2(sin(0.9 * t + phase) + 0.4 * sin(2.3 * t + 1.7 * phase), 0.5 * cos(0.7 * t + 1.3 * phase));
    wp.xz += (vec2(0.5, 0.25) + 0.4 * gust) * uWindStrength * b * b * 0.3;
    wp += n * sin(5.3 * t + dot(wp, vec3(2.1, 1.7, 2.9))) * 0.03 * uWindStrength * f;
    return wp;
}

void main() {
    int frameBase = uJointBase + int(iExtra.y + 0.5) * uInstanceJoints;
    mat4 objectMatrix = uInstanced ? iModel : uModel;
    mat4 m = objectMatrix * skinMatrix(frameBase);
    vec4 wp = m * vec4(aPos, 1.0);
    vNormal = normalize(transpose(inverse(mat3(m))) * aNormal);
    if (uWindStrength > 0.0) {
        wp.xyz = applyWind(wp.xyz, m, vNormal, uTime);
    }
    vWorldPos = wp.xyz;
    vec3 uv = vec3(aUV, 1.0);
#ifdef KELMOR_GLES
    // GLSL ES has no uniform initialisers: rows never set (all zero, which no
    // placement can be) stand for the identity.
    bool rowsUnset = uUVRow0 == vec3(0.0) && uUVRow1 == vec3(0.0);
    vUV = rowsUnset ? aUV : vec2(dot(uUVRow0, uv), dot(uUVRow1, uv));
#else
    vUV = vec2(dot(uUVRow0, uv), dot(uUVRow1, uv));
#endif
    vUV1 = aUV1;
    vColor = aColor;
    vLocal = aPos;
    vTint = uInstanced ? iColor : vec4(1.0, 1.0, 1.0, 0.0);
    vDamage = uInstanced ? iExtra.x : 0.0;

    vCanopy = 1.0;
    if (uCanopyAO > 0.0) {
        vec3 c = (uCanopyMin + uCanopyMax) * 0.5;
        vec3 e = max((uCanopyMax - uCanopyMin) * 0.5, vec3(0.001));
        vec3 q = (aPos - c) / e;
        float outer = clamp(length(q), 0.0, 1.0);
        float h = clamp((aPos.y - uCanopyMin.y) / (2.0 * e.y), 0.0, 1.0);
        vCanopy = mix(1.0 - uCanopyAO, 1.0, smoothstep(0.3, 0.95, outer)) * mix(1.0 - 0.45 * uCanopyAO, 1.0, h);
    }

#ifdef MATERIAL_GRAPH
    vKGObjPos = objectMatrix[3].xyz;
#ifdef MATERIAL_GRAPH_WPO
    wp.xyz += materialWPO();
    vWorldPos = wp.xyz;
#endif
#endif
    gl_Position = uViewProj * wp;

#ifdef VELOCITY
    int prevBase = uPrevJointBase + int(iExtra.z + 0.5) * uInstanceJoints;
    mat4 pm = (uInstanced ? uPrevInstanceDelta * iModel : uPrevModel) * skinMatrix(prevBase);
    vec4 pp = pm * vec4(aPos, 1.0);
    if (uWindStrength > 0.0) {
        vec3 prevNormal = normalize(transpose(inverse(mat3(pm))) * aNormal);
        pp.xyz = applyWind(pp.xyz, pm, prevNormal, uPrevTime);
    }
    vCurClip = uCurViewProj * wp;
    vPrevClip = uPrevViewProj * vec4(pp.xyz, 1.0);
#endif
}
)";

const char kFullscreenVS[] = R"(out vec2 vUV;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 1.0, 1.0);
}
)";

const char kGrassVS[] = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 5) in vec4 iPosScale;
layout(location = 6) in vec4 iParams;

uniform mat4 uViewProj;
uniform mat4 uView;
uniform vec3 uCameraPos;
uniform float uTime;
uniform float uWind;
uniform float uFadeDistance;
uniform float uGrassHeight;

invariant gl_Position;
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec2 vUV1;
out vec4 vColor;
out vec3 vLocal;
out vec4 vTint;
out float vDamage;
out float vCanopy;

#ifdef VELOCITY
uniform float uPrevTime;
uniform mat4 uCurViewProj;
uniform mat4 uPrevViewProj;
out vec4 vCurClip;
out vec4 vPrevClip;
#endif

// The blade's world position at time t; p is the turned and sized clump vertex.
vec3 bladeAt(vec3 p, float size, float t) {
    vec3 root = iPosScale.xyz;
    float bend = aUV.y * aUV.y;
    vec2 gust = vec2(sin(1.3 * t + 0.21 * root.x + 0.13 * root.z), cos(1.1 * t + 0.17 * root.z));
    float flutter = 0.15 * sin(6.0 * t + 30.0 * iParams.y);
    p.xz += (0.6 * gust + vec2(0.8, 0.4) + flutter) * uWind * bend * size * 0.35;
    p.y -= dot(gust, gust) * uWind * bend * size * 0.05;
    return root + p;
}

void main() {
    vColor = vec4(1.0);
    vTint = vec4(1.0, 1.0, 1.0, 0.0);
    vDamage = 0.0;
    vCanopy = 1.0;

    float c = cos(iParams.x);
    float s = sin(iParams.x);
    vec3 p = vec3(c * aPos.x + s * aPos.z, aPos.y, -s * aPos.x + c * aPos.z);
    vec3 n = vec3(c * aNormal.x + s * aNormal.z, aNormal.y, -s * aNormal.x + c * aNormal.z);

    float dist = distance(uCameraPos, iPosScale.xyz);
    float fade = clamp((uFadeDistance * (0.55 + 0.45 * iParams.z) - dist) / 6.0, 0.0, 1.0);
    float size = iPosScale.w * fade * uGrassHeight;
    p *= size;

    vec3 world = bladeAt(p, size, uTime);
#ifdef VELOCITY
    vCurClip = uCurViewProj * vec4(world, 1.0);
    vPrevClip = uPrevViewProj * vec4(bladeAt(p, size, uPrevTime), 1.0);
#endif
    vLocal = aPos;
    vWorldPos = world;
    vNormal = normalize(mix(n, vec3(0.0, 1.0, 0.0), 0.75));
    vUV = vec2(iParams.y, aUV.y);
    vUV1 = vec2(0.0);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

} // namespace RendererShaders
