// FSR 1 on OpenGL.
//
// EASU reads the twelve input texels around the place an output pixel maps to, estimates the local edge
// direction and its strength from the luma of the four nearest texels' crosses, and filters with a Lanczos-like
// kernel stretched along that edge; the result is clamped to the four nearest texels, so its negative lobes can
// sharpen but never ring. RCAS then sharpens with a five-tap cross whose negative lobe is limited so that no
// channel leaves the range its neighbours allow, and damped where the cross looks like noise.
//
// Both passes fetch exact texels (clamped to the picture's edges) and first make each one safe: a NaN channel
// becomes 0 and every channel is clamped to 0..1. Their input is the tone-mapped picture, and a single stray
// value would otherwise spread through the negative lobes into coloured dots.

#include "render/upscale/Fsr1.h"

#include "gpu/gl/Framebuffer.h"
#include "gpu/gl/Shader.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace Upscale {

const char* const kGlslVersion = "#version 410 core\n";

const char* const kFullscreenVertex = R"(out vec2 vUV;
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 1.0, 1.0);
}
)";

void drawFullscreenTriangle(uint32_t emptyVao) {
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

} // namespace Upscale

namespace FSR1 {

const char* const kEasuFragment = R"(out vec4 oColor;
uniform sampler2D uInput;
uniform vec2 uInputSize;
uniform vec2 uOutputSize;

vec3 safeTexel(ivec2 p) {
    ivec2 size = textureSize(uInput, 0);
    vec3 c = texelFetch(uInput, clamp(p, ivec2(0), size - 1), 0).rgb;
    c = vec3(isnan(c.r) ? 0.0 : c.r, isnan(c.g) ? 0.0 : c.g, isnan(c.b) ? 0.0 : c.b);
    return clamp(c, 0.0, 1.0);
}

float luma(vec3 c) { return c.b * 0.5 + (c.r * 0.5 + c.g); }

// One of the four nearest texels: its cross (a above, b left, c centre, d right, e below) adds to the direction
// and the edge strength with the bilinear weight w.
void addDirection(inout vec2 dir, inout float len, float w, float la, float lb, float lc, float ld, float le) {
    float dc = ld - lc;
    float cb = lc - lb;
    float lenX = max(abs(dc), abs(cb));
    float dirX = ld - lb;
    dir.x += dirX * w;
    lenX = lenX > 0.0 ? clamp(abs(dirX) / lenX, 0.0, 1.0) : 0.0;
    len += lenX * lenX * w;
    float ec = le - lc;
    float ca = lc - la;
    float lenY = max(abs(ec), abs(ca));
    float dirY = le - la;
    dir.y += dirY * w;
    lenY = lenY > 0.0 ? clamp(abs(dirY) / lenY, 0.0, 1.0) : 0.0;
    len += lenY * lenY * w;
}

void addTap(inout vec3 acc, inout float weight, vec2 off, vec2 dir, vec2 len2, float lob, float clp, vec3 c) {
    vec2 v = vec2(off.x * dir.x + off.y * dir.y, off.x * -dir.y + off.y * dir.x) * len2;
    float d2 = min(v.x * v.x + v.y * v.y, clp);
    float wB = 0.4 * d2 - 1.0;
    float wA = lob * d2 - 1.0;
    wB *= wB;
    wA *= wA;
    wB = 25.0 / 16.0 * wB - 9.0 / 16.0;
    float w = wB * wA;
    acc += c * w;
    weight += w;
}

void main() {
    vec2 pp = gl_FragCoord.xy * (uInputSize / uOutputSize) - 0.5;
    vec2 fp = floor(pp);
    pp -= fp;
    ivec2 o = ivec2(fp);
    vec3 b = safeTexel(o + ivec2(0, -1)), c = safeTexel(o + ivec2(1, -1));
    vec3 e = safeTexel(o + ivec2(-1, 0)), f = safeTexel(o), g = safeTexel(o + ivec2(1, 0)), h = safeTexel(o + ivec2(2, 0));
    vec3 i = safeTexel(o + ivec2(-1, 1)), j = safeTexel(o + ivec2(0, 1)), k = safeTexel(o + ivec2(1, 1)), l = safeTexel(o + ivec2(2, 1));
    vec3 n = safeTexel(o + ivec2(0, 2)), q = safeTexel(o + ivec2(1, 2));
    float bL = luma(b), cL = luma(c), eL = luma(e), fL = luma(f), gL = luma(g), hL = luma(h);
    float iL = luma(i), jL = luma(j), kL = luma(k), lL = luma(l), nL = luma(n), qL = luma(q);

    vec2 dir = vec2(0.0);
    float len = 0.0;
    addDirection(dir, len, (1.0 - pp.x) * (1.0 - pp.y), bL, eL, fL, gL, jL);
    addDirection(dir, len, pp.x * (1.0 - pp.y), cL, fL, gL, hL, kL);
    addDirection(dir, len, (1.0 - pp.x) * pp.y, fL, iL, jL, kL, nL);
    addDirection(dir, len, pp.x * pp.y, gL, jL, kL, lL, qL);

    float dirR = dot(dir, dir);
    bool zero = dirR < 1.0 / 32768.0;
    dir = zero ? vec2(1.0, 0.0) : dir * inversesqrt(dirR);
    len = len * 0.5;
    len *= len;
    float stretch = dot(dir, dir) / max(abs(dir.x), abs(dir.y));
    vec2 len2 = vec2(1.0 + (stretch - 1.0) * len, 1.0 - 0.5 * len);
    float lob = 0.5 + ((1.0 / 4.0 - 0.04) - 0.5) * len;
    float clp = 1.0 / lob;

    vec3 acc = vec3(0.0);
    float weight = 0.0;
    addTap(acc, weight, vec2(0.0, -1.0) - pp, dir, len2, lob, clp, b);
    addTap(acc, weight, vec2(1.0, -1.0) - pp, dir, len2, lob, clp, c);
    addTap(acc, weight, vec2(-1.0, 1.0) - pp, dir, len2, lob, clp, i);
    addTap(acc, weight, vec2(0.0, 1.0) - pp, dir, len2, lob, clp, j);
    addTap(acc, weight, vec2(0.0, 0.0) - pp, dir, len2, lob, clp, f);
    addTap(acc, weight, vec2(-1.0, 0.0) - pp, dir, len2, lob, clp, e);
    addTap(acc, weight, vec2(1.0, 1.0) - pp, dir, len2, lob, clp, k);
    addTap(acc, weight, vec2(2.0, 1.0) - pp, dir, len2, lob, clp, l);
    addTap(acc, weight, vec2(2.0, 0.0) - pp, dir, len2, lob, clp, h);
    addTap(acc, weight, vec2(1.0, 0.0) - pp, dir, len2, lob, clp, g);
    addTap(acc, weight, vec2(1.0, 2.0) - pp, dir, len2, lob, clp, q);
    addTap(acc, weight, vec2(0.0, 2.0) - pp, dir, len2, lob, clp, n);

    vec3 lo = min(min(f, g), min(j, k));
    vec3 hi = max(max(f, g), max(j, k));
    vec3 result = weight != 0.0 ? acc / weight : f;
    oColor = vec4(clamp(result, lo, hi), 1.0);
}
)";

const char* const kRcasFragment = R"(out vec4 oColor;
uniform sampler2D uInput;
uniform float uSharpness;

vec3 safeTexel(ivec2 p) {
    ivec2 size = textureSize(uInput, 0);
    vec3 c = texelFetch(uInput, clamp(p, ivec2(0), size - 1), 0).rgb;
    c = vec3(isnan(c.r) ? 0.0 : c.r, isnan(c.g) ? 0.0 : c.g, isnan(c.b) ? 0.0 : c.b);
    return clamp(c, 0.0, 1.0);
}

float luma(vec3 c) { return c.b * 0.5 + (c.r * 0.5 + c.g); }

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 b = safeTexel(p + ivec2(0, -1));
    vec3 d = safeTexel(p + ivec2(-1, 0));
    vec3 e = safeTexel(p);
    vec3 f = safeTexel(p + ivec2(1, 0));
    vec3 h = safeTexel(p + ivec2(0, 1));
    float bL = luma(b), dL = luma(d), eL = luma(e), fL = luma(f), hL = luma(h);
    // Noise: a centre that stands out from its whole cross is damped.
    float nz = 0.25 * (bL + dL + fL + hL) - eL;
    float range = max(max(max(bL, dL), max(eL, fL)), hL) - min(min(min(bL, dL), min(eL, fL)), hL);
    nz = range > 0.0 ? clamp(abs(nz) / range, 0.0, 1.0) : 0.0;
    nz = -0.5 * nz + 1.0;
    // The strongest negative lobe that keeps every channel within 0..1.
    vec3 mn4 = min(min(b, d), min(f, h));
    vec3 mx4 = max(max(b, d), max(f, h));
    vec3 hitMin = min(mn4, e) / max(4.0 * mx4, vec3(1e-5));
    vec3 hitMax = (1.0 - max(mx4, e)) / min(4.0 * mn4 - 4.0, vec3(-1e-5));
    vec3 lobeRGB = max(-hitMin, hitMax);
    float lobe = max(-(0.25 - 1.0 / 16.0), min(max(max(lobeRGB.r, lobeRGB.g), lobeRGB.b), 0.0)) * uSharpness * nz;
    vec3 result = (lobe * (b + d + h + f) + e) / (4.0 * lobe + 1.0);
    oColor = vec4(clamp(result, 0.0, 1.0), 1.0);
}
)";

float sharpnessFor(float sharpening) {
    const float stops = std::clamp(1.0f - 0.6f * sharpening, 0.0f, 1.0f);
    return std::exp2(-stops);
}

void drawEasu(Shader& program, uint32_t input, int inputWidth, int inputHeight, Framebuffer& target,
              uint32_t emptyVao) {
    target.bind();
    glUseProgram(program.program);
    glUniform1i(program.uniform("uInput"), 0);
    glUniform2f(program.uniform("uInputSize"), static_cast<float>(inputWidth), static_cast<float>(inputHeight));
    glUniform2f(program.uniform("uOutputSize"), static_cast<float>(target.width), static_cast<float>(target.height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input);
    Upscale::drawFullscreenTriangle(emptyVao);
}

void drawRcas(Shader& program, uint32_t input, float sharpness, Framebuffer& target, uint32_t emptyVao) {
    target.bind();
    glUseProgram(program.program);
    glUniform1i(program.uniform("uInput"), 0);
    glUniform1f(program.uniform("uSharpness"), sharpness);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input);
    Upscale::drawFullscreenTriangle(emptyVao);
}

} // namespace FSR1
