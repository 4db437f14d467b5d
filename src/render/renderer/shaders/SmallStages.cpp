// Fragment stages of the small programs that no pass owns: the two shadow
// depth stages, picking ids, the selection mask, the editor's ground grid and
// the landscape layer copy, plus both stages of the mist wall.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kShadowDepthFS[] = R"(in vec2 vUV;
uniform sampler2D uAlbedo;
uniform bool uMasked;
uniform float uAlphaCutoff;
void main() {
    if (uMasked && texture(uAlbedo, vUV).a < uAlphaCutoff) {
        discard;
    }
}
)";

const char kLocalShadowFS[] = R"(in vec3 vWorldPos;
in vec2 vUV;
uniform vec3 uLightPos;
uniform float uRadius;
uniform sampler2D uAlbedo;
uniform bool uMasked;
uniform float uAlphaCutoff;
void main() {
    if (uMasked && texture(uAlbedo, vUV).a < uAlphaCutoff) {
        discard;
    }
    gl_FragDepth = length(vWorldPos - uLightPos) / uRadius;
}
)";

const char kObjectIdFS[] = R"(uniform uint uId;
layout(location = 0) out uint oId;
void main() { oId = uId; }
)";

const char kSelectionMaskFS[] = R"(layout(location = 0) out vec4 oMask;
void main() { oMask = vec4(1.0); }
)";

const char kEditorGridFS[] = R"(in vec3 vWorldPos;
uniform vec3 uCameraPos;
layout(location = 0) out vec4 oDirect;

// Lines one pixel wide on every whole unit of uv.
float gridLines(vec2 uv) {
    vec2 fw = max(fwidth(uv), vec2(0.0001));
    vec2 g = abs(fract(uv - 0.5) - 0.5) / fw;
    return 1.0 - clamp(min(g.x, g.y) - 0.5, 0.0, 1.0);
}

void main() {
    vec2 uv = vWorldPos.xz;
    vec2 fw = max(fwidth(uv), vec2(0.0001));
    float line1 = gridLines(uv);
    float line10 = gridLines(uv * 0.1);
    float fade = exp(-0.025 * distance(vWorldPos, uCameraPos));
    float alpha = max(0.18 * line1, 0.35 * line10) * fade;
    vec3 color = vec3(0.6);
    if (abs(uv.y) < 1.5 * fw.y) {
        color = vec3(0.9, 0.2, 0.2);
        alpha = 0.7 * fade;
    }
    if (abs(uv.x) < 1.5 * fw.x) {
        color = vec3(0.2, 0.4, 0.95);
        alpha = 0.7 * fade;
    }
    if (alpha < 0.002) {
        discard;
    }
    oDirect = vec4(color, alpha);
}
)";

const char kLayerArrayFS[] = R"(in vec2 vUV;
uniform sampler2D uSrc;
uniform float uLod;
uniform bool uEncode;
out vec4 oColor;
void main() {
    vec3 c = textureLod(uSrc, vUV, uLod).rgb;
    if (uEncode) {
        c = max(c, vec3(0.0));
        vec3 low = 12.92 * c;
        vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
        c = mix(high, low, vec3(lessThan(c, vec3(0.0031308))));
    }
    oColor = vec4(c, 1.0);
}
)";

const char kMistWallVS[] = R"(layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
uniform vec3 uCentre;
uniform vec3 uShape;
out vec3 vWorld;
out vec3 vOut;
void main() {
    vWorld = vec3(uCentre.x + aPos.x * uShape.x, mix(uShape.y, uShape.z, aPos.y), uCentre.z + aPos.z * uShape.x);
    vOut = vec3(aPos.x, 0.0, aPos.z);
    gl_Position = uViewProj * vec4(vWorld, 1.0);
}
)";

const char kMistWallFS[] = R"(in vec3 vWorld;
in vec3 vOut;
uniform sampler2D uSceneDepth;
uniform samplerCube uEnvIrradiance;
uniform vec2 uScreenSize;
uniform vec2 uNearFar;
uniform vec3 uCamPos;
uniform vec3 uColorA;
uniform vec3 uColorB;
uniform vec3 uColorC;
uniform vec4 uMist;
uniform vec2 uFade;
uniform float uDetail;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oSpec;

float mistHash(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float mistNoise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(mistHash(i), mistHash(i + vec3(1.0, 0.0, 0.0)), f.x),
                   mix(mistHash(i + vec3(0.0, 1.0, 0.0)), mistHash(i + vec3(1.0, 1.0, 0.0)), f.x), f.y),
               mix(mix(mistHash(i + vec3(0.0, 0.0, 1.0)), mistHash(i + vec3(1.0, 0.0, 1.0)), f.x),
                   mix(mistHash(i + vec3(0.0, 1.0, 1.0)), mistHash(i + vec3(1.0, 1.0, 1.0)), f.x), f.y),
               f.z);
}

float mistSum(vec3 p) {
    float n = 0.5 * mistNoise(p);
    p = 2.07 * p + vec3(1.7, 9.2, 3.1);
    n += 0.25 * mistNoise(p);
    p = 2.07 * p + vec3(1.7, 9.2, 3.1);
    n += 0.125 * mistNoise(p);
    return n / 0.875;
}

// Window depth to the distance along the view; a negative near marks an
// orthographic camera, whose depth runs linearly from -near to far.
float mistLinearDepth(float d) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    if (n < 0.0) {
        return mix(-n, f, d);
    }
    float z = d * 2.0 - 1.0;
    return 2.0 * n * f / (f + n - z * (f - n));
}

void main() {
    float t = uMist.x;
    float size = max(uMist.y, 0.001);
    vec3 p = vec3(vWorld.x, 0.7 * vWorld.y, vWorld.z) / size + vec3(0.0, -0.035 * t, 0.0);
    vec3 thin = vec3(vWorld.x, 0.22 * vWorld.y, vWorld.z) / (0.314 * size) + vec3(0.0, -0.18 * t, 0.0);
    float n;
    float w;
    if (uDetail > 0.75) {
        vec3 warp = vec3(mistSum(p + vec3(0.03 * t, 0.0, 0.0)), mistSum(p + vec3(5.2, 1.3, 0.025 * t)),
                         mistSum(p + vec3(2.1, 0.02 * t, 7.7)));
        n = mistSum(p + 1.6 * warp);
        w = mistSum(thin + 0.6 * warp);
    } else if (uDetail > 0.25) {
        float wa = mistSum(p + vec3(0.03 * t, 0.0, 0.0));
        vec3 warp = vec3(wa, 1.0 - wa, 0.5 * wa + 0.25);
        n = mistSum(p + 1.6 * warp);
        w = mistSum(thin + 0.6 * warp);
    } else {
        float wa = mistNoise(1.3 * p + vec3(0.03 * t, 0.0, 0.0));
        n = mistSum(p + 1.6 * vec3(wa, 1.0 - wa, 0.5 * wa));
        w = 0.9 * mistNoise(thin + 0.6 * wa) + 0.05;
    }

    vec3 color = mix(uColorA, uColorB, smoothstep(0.32, 0.78, n));
    color = mix(color, uColorC, 0.55 * smoothstep(0.62, 0.86, w));
    vec3 light = texture(uEnvIrradiance, vec3(0.0, 1.0, 0.0)).rgb + uSunColor * max(uSunDir.y, 0.0) * 0.18;
    float lum = dot(light, vec3(0.2126, 0.7152, 0.0722));
    color *= max(lum, 0.16);
    color += vec3(0.85, 0.7, 1.0) * uMist.w * smoothstep(0.5, 0.85, n) * 0.9 * max(lum, 0.5);

    vec2 screen = gl_FragCoord.xy / uScreenSize;
    float sceneDepth = mistLinearDepth(texture(uSceneDepth, screen).r);
    float meets = clamp(0.06 * (sceneDepth - mistLinearDepth(gl_FragCoord.z)), 0.0, 1.0);
    float sky = 1.0 - smoothstep(uFade.x, uFade.y, vWorld.y);
    vec3 toCamera = uCamPos - vWorld;
    float close = smoothstep(2.0, 30.0, length(toCamera));
    float edgeOn = 1.0 - abs(dot(normalize(vOut), normalize(toCamera)));
    float alpha = clamp((0.34 + 0.38 * n + 0.18 * w + 0.12 * edgeOn) * sky * meets * mix(0.35, 1.0, close), 0.0, 0.9) *
                  uMist.z;
    oColor = vec4(color, alpha);
    oSpec = vec4(0.0);
}
)";

} // namespace RendererShaders
