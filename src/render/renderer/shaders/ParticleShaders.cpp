// GLSL of the particles: the CPU particles' instanced quads, the GPU
// particles' quads read from their state textures, the fragment stage both
// share, and the GPU simulation step.
//
// Quads face the camera and turn by their own angle, or stretch along their
// motion as streaks (ribbons are streaks from one particle to the next). A
// far particle never shrinks below 1.6 pixels: it keeps that footprint and
// dims by the square of the ratio instead of flickering. The fragment stage
// shapes a soft disc (or a smoke puff, a ribbon's soft edges, a flipbook
// sprite), fades it where it meets the scene, and lights alpha-blended
// particles with the sky and the sun.
//
// The simulation works per slot: a slot in one of the frame's birth ranges is
// born (and not moved this step); a dead slot keeps its state; the others
// take gravity, turbulence and drag, move, and collide with what the camera
// sees and with the landscape's height field.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

extern const Piece kParticleCameraCommon;
extern const Piece kParticleVS;
extern const Piece kGpuParticleVS;
extern const Piece kParticleFS;
extern const Piece kParticleSimFS;

const Piece kParticleCameraCommon = {R"(layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uEyePos;
uniform bool uOrthoView;
uniform float uPixelScale;
uniform float uMinPixels;
out vec2 vUV;
out vec4 vColor;
out float vSeed;
out float vFrame;

// A quad stretched along `streak` around `centre`, `width` wide across it.
vec3 streakCorner(vec3 centre, vec3 streak, float width) {
    vec3 across = cross(streak, uEyePos - centre);
    vec3 side = dot(across, across) > 1e-12 ? normalize(across) : uCamRight;
    return centre + streak * aPosition.y + side * width * aPosition.x;
}

// A camera-facing quad turned by `angle`, `size` wide.
vec3 billboardCorner(vec3 centre, float angle, float size) {
    float c = cos(angle);
    float s = sin(angle);
    vec2 q = vec2(c * aPosition.x - s * aPosition.y, s * aPosition.x + c * aPosition.y) * size;
    return centre + uCamRight * q.x + uCamUp * q.y;
}

// Pixels a size spans at a point.
float pixelsOf(float size, vec3 centre) {
    return size * uPixelScale / (uOrthoView ? 1.0 : max(distance(uEyePos, centre), 0.001));
}
)",
                                     false};

const Piece kParticleVS = {R"(layout(location = 5) in vec4 iPosSize;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iRotSeed;
uniform bool uStretched;

void main() {
    vec3 centre = iPosSize.xyz;
    float size = iPosSize.w;
    float fade = 1.0;
    vec3 corner;
    vFrame = 0.0;
    if (uStretched) {
        vec3 streak = vec3(iRotSeed.x, iRotSeed.z, iRotSeed.w);
        float width = size;
        float pixels = pixelsOf(width, centre);
        if (uMinPixels > 0.0 && pixels > 0.0 && pixels < uMinPixels) {
            fade *= pixels / uMinPixels;
            width *= uMinPixels / pixels;
            pixels = uMinPixels;
        }
        if (!uOrthoView) {
            if (pixels > 3.0) {
                fade *= sqrt(3.0 / pixels);
                width *= 3.0 / pixels;
            }
            vec3 a = centre - 0.5 * streak;
            float t = clamp(dot(uEyePos - a, streak) / max(dot(streak, streak), 1e-12), 0.0, 1.0);
            fade *= smoothstep(0.5, 1.5, distance(uEyePos, a + streak * t));
        }
        corner = streakCorner(centre, streak, width);
    } else {
        corner = billboardCorner(centre, iRotSeed.x, size);
        vFrame = iRotSeed.z;
    }
    vUV = aUV;
    vColor = vec4(iColor.rgb, iColor.a * fade);
    vSeed = iRotSeed.y;
    gl_Position = uViewProj * vec4(corner, 1.0);
}
)",
                           false};

const Piece kGpuParticleVS = {R"(uniform sampler2D uPosTex;
uniform sampler2D uVelTex;
uniform sampler2D uOverLife;
uniform bool uHasOverLife;
uniform float uSide;
uniform vec2 uSize;
uniform vec4 uColorStart;
uniform vec4 uColorEnd;
uniform float uStretch;

void main() {
    int side = int(uSide);
    ivec2 slot = ivec2(gl_InstanceID % side, gl_InstanceID / side);
    vec4 position = texelFetch(uPosTex, slot, 0);
    vec4 velocity = texelFetch(uVelTex, slot, 0);
    vUV = aUV;
    vFrame = 0.0;
    vSeed = 0.0;
    if (position.w >= velocity.w) {
        vColor = vec4(0.0);
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    float age = position.w;
    float k = clamp(age / velocity.w, 0.0, 1.0);
    float size = mix(uSize.x, uSize.y, k);
    vec4 colour = mix(uColorStart, uColorEnd, k);
    if (uHasOverLife) {
        float u = (31.0 * k + 0.5) / 32.0;
        size = uSize.x * texture(uOverLife, vec2(u, 0.75)).r;
        colour = uColorStart * texture(uOverLife, vec2(u, 0.25));
    }
    colour.a *= min(1.0, 8.0 * age);
    float pixels = pixelsOf(size, position.xyz);
    if (pixels > 0.0 && pixels < uMinPixels) {
        float k2 = pixels / uMinPixels;
        colour.a *= k2 * k2;
        size /= k2;
    }
    float seed = fract(sin(float(gl_InstanceID) * 12.9898) * 43758.5453);
    vec3 corner;
    if (uStretch > 0.0) {
        corner = streakCorner(position.xyz, velocity.xyz * uStretch, size);
    } else {
        corner = billboardCorner(position.xyz, seed * 6.2831853 + age * (seed - 0.5) * 2.0, size);
    }
    vColor = colour;
    vSeed = seed;
    gl_Position = uViewProj * vec4(corner, 1.0);
}
)",
                              false};

const Piece kParticleFS = {R"(in vec2 vUV;
in vec4 vColor;
in float vSeed;
in float vFrame;
layout(location = 0) out vec4 oColor;
uniform bool uAdditive;
uniform bool uSmoke;
uniform bool uRibbon;
uniform bool uHasSprite;
uniform vec2 uSubUV;
uniform sampler2D uSprite;
uniform sampler2D uSceneDepth;
uniform samplerCube uEnvIrradiance;
uniform vec2 uScreenSize;
uniform vec2 uNearFar;

float particleHash(vec2 p) {
    vec3 p3 = fract(p.xyx * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float particleNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(particleHash(i), particleHash(i + vec2(1.0, 0.0)), u.x),
               mix(particleHash(i + vec2(0.0, 1.0)), particleHash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float linearDepthOf(float d) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    if (n < 0.0) {
        return mix(-n, f, d);
    }
    return 2.0 * n * f / (f + n - (2.0 * d - 1.0) * (f - n));
}

void main() {
    float r = 2.0 * length(vUV - 0.5);
    float shape = 1.0 - smoothstep(0.2, 1.0, r);
    if (uAdditive) {
        shape *= shape;
    }
    vec3 tint = vec3(1.0);
    if (uSmoke) {
        vec2 p = 3.0 * vUV + 17.0 * vSeed;
        shape *= smoothstep(0.2, 0.8, 0.65 * particleNoise(p) + 0.35 * particleNoise(2.1 * p) + 0.35 * (1.0 - r));
    }
    if (uRibbon) {
        shape = 1.0 - smoothstep(0.5, 1.0, abs(vUV.x - 0.5) * 2.0);
    } else if (uHasSprite) {
        float frame = floor(vFrame + 0.5);
        vec2 cell = vec2(mod(frame, uSubUV.x), floor(frame / uSubUV.x));
        vec4 sprite = texture(uSprite, (vec2(vUV.x, 1.0 - vUV.y) + cell) / uSubUV);
        shape = sprite.a;
        tint = sprite.rgb;
    }
    float scene = texture(uSceneDepth, gl_FragCoord.xy / uScreenSize).r;
    float soft = clamp((linearDepthOf(scene) - linearDepthOf(gl_FragCoord.z)) * 2.5, 0.0, 1.0);
    float a = vColor.a * shape * soft;
    if (uAdditive) {
        oColor = vec4(vColor.rgb * tint * a, 1.0);
    } else {
        vec3 light = texture(uEnvIrradiance, vec3(0.0, 1.0, 0.0)).rgb + uSunColor * max(uSunDir.y, 0.0) * 0.18;
        oColor = vec4(vColor.rgb * tint * light, a);
    }
}
)",
                           false};

const Piece kParticleSimFS = {R"(layout(location = 0) out vec4 oPos;
layout(location = 1) out vec4 oVel;
uniform sampler2D uPos;
uniform sampler2D uVel;
uniform sampler2D uDepth;
uniform sampler2D uNormal;
uniform sampler2D uGroundHeight;
uniform sampler2D uGroundHoles;
uniform mat4 uViewProj;
uniform vec2 uNearFar;
uniform vec3 uEye;
uniform vec3 uForward;
uniform mat3 uViewToWorld;
uniform float uSide;
uniform float uCapacity;
uniform int uRanges;
uniform vec2 uRange[16];
uniform vec3 uOrigin[16];
uniform vec3 uBox[16];
uniform vec4 uVelocity[16];
uniform vec2 uLife;
uniform float uDt;
uniform float uTime;
uniform float uSeed;
uniform float uDrag;
uniform float uTurbulence;
uniform float uTurbFrequency;
uniform int uShape;
uniform vec2 uShapeRadius;
uniform float uRadial;
uniform vec3 uGravity;
uniform bool uCollide;
uniform bool uGround;
uniform bool uGroundHoled;
uniform vec3 uGroundOrigin;
uniform float uGroundSize;
uniform float uGroundRes;
uniform float uBounce;
uniform float uFriction;
uniform float uThickness;

float hash31(vec3 p) {
    p = fract(p * 0.1031);
    p += dot(p, p.zyx + 31.32);
    return fract((p.x + p.y) * p.z);
}

vec3 hash33(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.xxy + p.yxx) * p.zyx);
}

float valueNoise3(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    vec3 u = f * f * (3.0 - 2.0 * f);
    float x00 = mix(hash31(i), hash31(i + vec3(1.0, 0.0, 0.0)), u.x);
    float x10 = mix(hash31(i + vec3(0.0, 1.0, 0.0)), hash31(i + vec3(1.0, 1.0, 0.0)), u.x);
    float x01 = mix(hash31(i + vec3(0.0, 0.0, 1.0)), hash31(i + vec3(1.0, 0.0, 1.0)), u.x);
    float x11 = mix(hash31(i + vec3(0.0, 1.0, 1.0)), hash31(i + vec3(1.0, 1.0, 1.0)), u.x);
    return mix(mix(x00, x10, u.y), mix(x01, x11, u.y), u.z);
}

float linearDepthOf(float d) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    if (n < 0.0) {
        return mix(-n, f, d);
    }
    return 2.0 * n * f / (f + n - (2.0 * d - 1.0) * (f - n));
}

// The landscape's height under a point (metres), false off the landscape or over a hole.
bool groundAt(vec2 xz, out float height) {
    height = 0.0;
    float last = uGroundRes - 1.0;
    vec2 f = (xz - uGroundOrigin.xz + uGroundSize * 0.5) / uGroundSize * last;
    if (any(lessThan(f, vec2(0.0))) || any(greaterThan(f, vec2(last)))) {
        return false;
    }
    if (uGroundHoled) {
        ivec2 cell = ivec2(min(floor(f), vec2(last - 1.0)));
        if (texelFetch(uGroundHoles, cell, 0).r > 0.5) {
            return false;
        }
    }
    height = texture(uGroundHeight, (f + 0.5) / uGroundRes).r + uGroundOrigin.y;
    return true;
}

// Bounce off a surface of normal n when moving into it.
vec3 respond(vec3 velocity, vec3 n) {
    float into = dot(velocity, n);
    if (into >= 0.0) {
        return velocity;
    }
    vec3 normalPart = into * n;
    return (velocity - normalPart) * (1.0 - uFriction) - normalPart * uBounce;
}

void main() {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    float id = float(texel.y) * uSide + float(texel.x);
    vec4 position = texelFetch(uPos, texel, 0);
    vec4 velocity = texelFetch(uVel, texel, 0);
    // Birth.
    for (int r = 0; r < uRanges; ++r) {
        float rel = id - uRange[r].x;
        if (rel < 0.0) {
            rel += uCapacity;
        }
        if (rel < uRange[r].y) {
            vec3 a = hash33(vec3(id * 0.6180339, uSeed, 7.13 * float(r) + 0.5));
            vec3 b = hash33(vec3(1.37 * uSeed + 3.1, id * 0.3819660, float(r) + 11.0));
            vec3 offset = (2.0 * a - 1.0) * uBox[r];
            if (r == 0 && uShape == 2) {
                float radius = uShapeRadius.x;
                if (uShapeRadius.y < 0.5) {
                    radius *= pow(fract(5.13 * b.z + a.y), 1.0 / 3.0);
                }
                offset = normalize(2.0 * a - 1.0 + 1e-4) * radius;
            }
            vec3 v = uVelocity[r].xyz + (2.0 * b - 1.0) * uVelocity[r].w;
            if (r == 0 && uRadial != 0.0) {
                v += normalize(offset + (b - 0.5) * 1e-4) * uRadial;
            }
            oPos = vec4(uOrigin[r] + offset, 0.0);
            oVel = vec4(v, mix(uLife.x, uLife.y, fract(7.31 * a.x + b.y)));
            return;
        }
    }
    // Dead slots keep their state.
    if (position.w >= velocity.w) {
        oPos = position;
        oVel = velocity;
        return;
    }
    // Forces and integration.
    vec3 force = uGravity;
    if (uTurbulence > 0.0) {
        vec3 q = position.xyz * uTurbFrequency + vec3(0.0, 1.5 * uTime, 0.37 * mod(id, 64.0));
        force += (vec3(valueNoise3(q), valueNoise3(q + 31.7), valueNoise3(q + 71.3)) * 2.0 - 1.0) * 2.0 * uTurbulence;
    }
    vec3 previous = position.xyz;
    velocity.xyz += force * uDt;
    velocity.xyz *= max(0.0, 1.0 - uDrag * uDt);
    position.xyz += velocity.xyz * uDt;
    position.w += uDt;
    // What the camera sees.
    if (uCollide) {
        vec4 clip = uViewProj * vec4(position.xyz, 1.0);
        vec3 ndc = clip.xyz / clip.w;
        if (clip.w > 0.0 && abs(ndc.x) < 1.0 && abs(ndc.y) < 1.0 && ndc.z < 1.0) {
            vec2 uv = ndc.xy * 0.5 + 0.5;
            float depth = texture(uDepth, uv).r;
            if (depth < 1.0) {
                float surface = linearDepthOf(depth);
                float mine = linearDepthOf(ndc.z * 0.5 + 0.5);
                vec3 n = normalize(uViewToWorld * (texture(uNormal, uv).xyz * 2.0 - 1.0));
                vec3 ray = uNearFar.x < 0.0 ? uForward : normalize(position.xyz - uEye);
                float under = (mine - surface) / max(dot(ray, uForward), 0.1) * max(abs(dot(ray, n)), 0.02);
                float skin = uThickness + length(velocity.xyz) * uDt * 1.5;
                if (mine > surface && under < skin) {
                    velocity.xyz = respond(velocity.xyz, n);
                    position.xyz += n * (under + 0.01);
                }
            }
        }
    }
    // The landscape.
    if (uGround) {
        float h;
        float before;
        bool had = groundAt(previous.xz, before);
        bool above = had ? previous.y >= before - 0.05 : position.y > 0.0;
        if (groundAt(position.xz, h)) {
            if (!had) {
                above = position.y > h - 0.3;
            }
            if (position.y < h && above) {
                float cell = uGroundSize / (uGroundRes - 1.0);
                float hx;
                float hz;
                vec3 n = vec3(0.0, 1.0, 0.0);
                if (groundAt(position.xz + vec2(cell, 0.0), hx) && groundAt(position.xz + vec2(0.0, cell), hz)) {
                    n = normalize(vec3(h - hx, cell, h - hz));
                }
                velocity.xyz = respond(velocity.xyz, n);
                position.y = h + 0.01;
            }
        }
    }
    oPos = position;
    oVel = velocity;
}
)",
                              false};

} // namespace RendererPrograms
