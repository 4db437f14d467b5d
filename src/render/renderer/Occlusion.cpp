// GPU occlusion culling.
//
// The order in a frame: the gather consumes the newest finished read-back (`prepareFrame`), gathers and culls
// against the frustum, and tests the draw list against the pyramid (`cullDrawList`); the depth prepass then draws
// only what stayed visible, and its depth is reduced and read back (`reduceAndReadBack`). A grid is therefore at
// least one frame old when it is used, and it is reprojected into the current camera: every cell's farthest depth
// becomes a world point, which lands in the current grid, keeping the farthest value per cell. Cells that nothing
// lands in, sky and moving objects (tagged by the prepass's normal alpha) hide nothing. A 3 x 3 maximum closes the
// cracks between reprojected points, and a maximum pyramid keeps every box test to a few cells.
//
// Everything that cannot decide answers "not hidden": a box reaching the camera plane, a box off screen, no
// pyramid. The culler may draw too much, never too little. Fences are polled with a zero timeout; the CPU never
// stalls on a read-back.

#include "render/renderer/Occlusion.h"

#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"

#include <glad/gl.h>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Occlusion {

const char* const kReduceFragment = R"(in vec2 vUV;
uniform sampler2D uDepth;
uniform sampler2D uNormal;
uniform vec2 uScale;
out float oDepth;
void main() {
    ivec2 cell = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(uDepth, 0);
    ivec2 lo = ivec2(floor(vec2(cell) * uScale));
    ivec2 hi = min(ivec2(ceil(vec2(cell + 1) * uScale)), size);
    float far = 0.0;
    for (int y = lo.y; y < hi.y; ++y) {
        for (int x = lo.x; x < hi.x; ++x) {
            float d = texelFetch(uDepth, ivec2(x, y), 0).r;
            float a = texelFetch(uNormal, ivec2(x, y), 0).a;
            if (a > 0.6 && a < 0.9) {
                d = 1.0;
            }
            far = max(far, d);
        }
    }
    oDepth = far;
}
)";

namespace {

constexpr float kNothing = 1e30f;

using Clock = std::chrono::steady_clock;

double elapsedMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool fenceSignalled(void* fence) {
    if (fence == nullptr) {
        return false;
    }
    const GLenum status = glClientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    return status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED;
}

void deleteFence(OcclusionState::ReadbackSlot& slot) {
    if (slot.fence != nullptr) {
        glDeleteSync(static_cast<GLsync>(slot.fence));
        slot.fence = nullptr;
    }
}

/// Takes the newest finished read-back into the grid and retires every slot up to it.
void consumeReadbacks(OcclusionState& s) {
    OcclusionState::ReadbackSlot* newest = nullptr;
    for (OcclusionState::ReadbackSlot& slot : s.slots) {
        if (slot.ready && fenceSignalled(slot.fence) && (newest == nullptr || slot.frame > newest->frame)) {
            newest = &slot;
        }
    }
    if (newest == nullptr) {
        return;
    }
    const size_t count = static_cast<size_t>(newest->width) * static_cast<size_t>(newest->height);
    s.grid.resize(count);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, newest->buffer);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(float)), GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        std::memcpy(s.grid.data(), mapped, count * sizeof(float));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        s.gridViewProj = newest->viewProj;
        s.gridFrame = newest->frame;
        s.gridWidth = newest->width;
        s.gridHeight = newest->height;
    } else {
        s.grid.clear();
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const int64_t upTo = newest->frame;
    for (OcclusionState::ReadbackSlot& slot : s.slots) {
        if (slot.ready && slot.frame <= upTo) {
            deleteFence(slot);
            slot.ready = false;
        }
    }
}

/// Reprojects the grid into the current camera as distances, widened by a 3 x 3 maximum, into level 0.
void reproject(OcclusionState& s, const glm::mat4& projection, const glm::mat4& view) {
    const int w = s.gridWidth;
    const int h = s.gridHeight;
    if (s.levels.size() < 2) {
        s.levels.resize(2);
    }
    std::vector<float>& level0 = s.levels[0];
    level0.assign(static_cast<size_t>(w) * h, -1.0f);
    const glm::dmat4 inverse = glm::inverse(glm::dmat4(s.gridViewProj));
    const glm::dmat4 current = glm::dmat4(projection) * glm::dmat4(view);
    const glm::dmat4 viewD = glm::dmat4(view);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const double d = s.grid[static_cast<size_t>(i) * w + j];
            const glm::dvec4 ndc((j + 0.5) / w * 2.0 - 1.0, (i + 0.5) / h * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
            glm::dvec4 world = inverse * ndc;
            if (std::abs(world.w) < 1e-12) {
                continue;
            }
            world /= world.w;
            const glm::dvec4 clip = current * world;
            if (clip.w <= 1e-6) {
                continue;
            }
            const double px = (clip.x / clip.w * 0.5 + 0.5) * w - 0.5;
            const double py = (clip.y / clip.w * 0.5 + 0.5) * h - 0.5;
            if (!(px >= -1.0 && py >= -1.0 && px <= w && py <= h)) {
                continue;
            }
            const double z = (viewD * world).z;
            if (!(z < 0.0)) {
                continue;
            }
            const float value = d >= 0.999999 ? kNothing : static_cast<float>(-z);
            const int x0 = static_cast<int>(std::floor(px));
            const int y0 = static_cast<int>(std::floor(py));
            for (int k = 0; k < 4; ++k) {
                const int x = x0 + (k & 1);
                const int y = y0 + (k >> 1);
                if (x >= 0 && y >= 0 && x < w && y < h) {
                    float& cell = level0[static_cast<size_t>(y) * w + x];
                    cell = std::max(cell, value);
                }
            }
        }
    }
    for (float& cell : level0) {
        if (cell < 0.0f) {
            cell = kNothing;
        }
    }
    std::vector<float>& widened = s.levels[1];
    widened.assign(level0.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float m = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = std::clamp(x + dx, 0, w - 1);
                    const int sy = std::clamp(y + dy, 0, h - 1);
                    m = std::max(m, level0[static_cast<size_t>(sy) * w + sx]);
                }
            }
            widened[static_cast<size_t>(y) * w + x] = m;
        }
    }
    std::swap(s.levels[0], s.levels[1]);
}

void buildPyramid(OcclusionState& s) {
    s.levelSizes.assign(1, {s.gridWidth, s.gridHeight});
    size_t level = 0;
    while (s.levelSizes.back().first > 1 || s.levelSizes.back().second > 1) {
        const auto [sw, sh] = s.levelSizes.back();
        const int w = std::max(1, (sw + 1) / 2);
        const int h = std::max(1, (sh + 1) / 2);
        if (s.levels.size() < level + 2) {
            s.levels.resize(level + 2);
        }
        const std::vector<float>& source = s.levels[level];
        std::vector<float>& next = s.levels[level + 1];
        next.assign(static_cast<size_t>(w) * h, 0.0f);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float m = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    const int sx = std::min(2 * x + (k & 1), sw - 1);
                    const int sy = std::min(2 * y + (k >> 1), sh - 1);
                    m = std::max(m, source[static_cast<size_t>(sy) * sw + sx]);
                }
                next[static_cast<size_t>(y) * w + x] = m;
            }
        }
        s.levelSizes.emplace_back(w, h);
        ++level;
    }
    s.levels.resize(s.levelSizes.size());
}

} // namespace

int gridHeight(int prepassWidth, int prepassHeight) {
    const double h = std::round(static_cast<double>(prepassHeight) * static_cast<double>(OcclusionState::kGridWidth) /
                                std::max(prepassWidth, 1));
    return static_cast<int>(std::clamp(h, 8.0, 128.0));
}

OcclusionState& state(Renderer& renderer) {
    if (!renderer.occlusionState) {
        renderer.occlusionState = std::make_shared<OcclusionState>();
    }
    return *renderer.occlusionState;
}

void reduceAndReadBack(Renderer& renderer, const glm::mat4& viewProj) {
    OcclusionState& s = state(renderer);
    const Framebuffer& prepass = renderer.prepassTarget;
    if (renderer.occlusionReduce.program == 0 || prepass.framebuffer == 0 || prepass.colorTextures.empty()) {
        return;
    }
    const int w = OcclusionState::kGridWidth;
    const int h = gridHeight(prepass.width, prepass.height);
    if (s.reduceTarget.framebuffer == 0 || s.reduceTarget.width != w || s.reduceTarget.height != h) {
        s.reduceTarget.create(w, h, {{GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST}}, false, 0);
    }
    s.reduceTarget.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    Shader& program = renderer.occlusionReduce;
    glUseProgram(program.program);
    glUniform1i(program.uniform("uDepth"), 0);
    glUniform1i(program.uniform("uNormal"), 1);
    glUniform2f(program.uniform("uScale"), static_cast<float>(prepass.width) / static_cast<float>(w),
                static_cast<float>(prepass.height) / static_cast<float>(h));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, prepass.depthTexture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, prepass.colorTextures[0]);
    glBindVertexArray(renderer.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);

    OcclusionState::ReadbackSlot& slot = s.slots[s.ringPos];
    s.ringPos = (s.ringPos + 1) % OcclusionState::kRingSize;
    if (slot.buffer == 0) {
        glGenBuffers(1, &slot.buffer);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    if (slot.width != w || slot.height != h) {
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(w) * h * 4, nullptr, GL_STREAM_READ);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, w, h, GL_RED, GL_FLOAT, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    deleteFence(slot);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    slot.viewProj = viewProj;
    slot.width = w;
    slot.height = h;
    slot.frame = static_cast<int64_t>(renderer.frameCounter);
    slot.ready = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void prepareFrame(Renderer& renderer, const glm::mat4& projection, const glm::mat4& view) {
    const Clock::time_point start = Clock::now();
    OcclusionState& s = state(renderer);
    s.valid = false;
    s.tests = 0;
    s.hits = 0;
    s.cpuMilliseconds = 0.0;
    consumeReadbacks(s);
    if (renderer.settings.occlusion && !s.grid.empty() && !renderer.resetTemporalHistories &&
        static_cast<int64_t>(renderer.frameCounter) - s.gridFrame <= OcclusionState::kMaxAge) {
        reproject(s, projection, view);
        buildPyramid(s);
        s.cullViewProj = projection * view;
        s.cullView = view;
        s.valid = true;
    }
    s.cpuMilliseconds += elapsedMs(start);
}

bool isBoxOccluded(Renderer& renderer, const glm::vec3& boxMin, const glm::vec3& boxMax) {
    OcclusionState& s = state(renderer);
    if (!s.valid) {
        return false;
    }
    ++s.tests;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f, nearest = 1e30f;
    for (int k = 0; k < 8; ++k) {
        const glm::vec4 corner((k & 1) ? boxMax.x : boxMin.x, (k & 2) ? boxMax.y : boxMin.y,
                               (k & 4) ? boxMax.z : boxMin.z, 1.0f);
        const glm::vec4 clip = s.cullViewProj * corner;
        if (!(clip.w > 1e-4f)) {
            return false;
        }
        minX = std::min(minX, clip.x / clip.w);
        maxX = std::max(maxX, clip.x / clip.w);
        minY = std::min(minY, clip.y / clip.w);
        maxY = std::max(maxY, clip.y / clip.w);
        nearest = std::min(nearest, -(s.cullView * corner).z);
    }
    if (!(nearest > 0.0f)) {
        return false;
    }
    const int w = s.levelSizes[0].first;
    const int h = s.levelSizes[0].second;
    auto cellOf = [](float ndc, int size) {
        const double cell = std::floor((static_cast<double>(ndc) * 0.5 + 0.5) * size);
        return static_cast<int>(std::clamp(cell, -1.0, static_cast<double>(size)));
    };
    int x0 = std::max(cellOf(minX, w), 0);
    int x1 = std::min(cellOf(maxX, w), w - 1);
    int y0 = std::max(cellOf(minY, h), 0);
    int y1 = std::min(cellOf(maxY, h), h - 1);
    if (x0 > x1 || y0 > y1) {
        return false;
    }
    size_t level = 0;
    const int extent = std::max(x1 - x0, y1 - y0);
    if (s.levels.size() >= 2 && extent > 2) {
        level = 1;
        while ((extent >> level) > 2 && level + 1 < s.levels.size()) {
            ++level;
        }
        const auto [lw, lh] = s.levelSizes[level];
        x0 >>= level;
        y0 >>= level;
        x1 = std::min(x1 >> level, lw - 1);
        y1 = std::min(y1 >> level, lh - 1);
    }
    const int lw = s.levelSizes[level].first;
    const std::vector<float>& values = s.levels[level];
    float farthest = 0.0f;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            farthest = std::max(farthest, values[static_cast<size_t>(y) * lw + x]);
        }
    }
    farthest += 0.01f * farthest > 0.02f ? 0.01f * farthest : 0.02f;
    const bool hidden = nearest > farthest;
    s.hits += hidden ? 1 : 0;
    return hidden;
}

void cullDrawList(Renderer& renderer) {
    OcclusionState& s = state(renderer);
    if (!s.valid) {
        return;
    }
    const Clock::time_point start = Clock::now();
    for (DrawItem& item : renderer.drawItems) {
        if (!item.inView) {
            continue;
        }
        glm::vec3 lo = item.centre - glm::vec3(item.radius);
        glm::vec3 hi = item.centre + glm::vec3(item.radius);
        if (item.skinPalette < 0 && item.mesh != nullptr) {
            lo = glm::vec3(1e30f);
            hi = glm::vec3(-1e30f);
            for (int k = 0; k < 8; ++k) {
                const glm::vec3 corner((k & 1) ? item.mesh->boundsMax.x : item.mesh->boundsMin.x,
                                       (k & 2) ? item.mesh->boundsMax.y : item.mesh->boundsMin.y,
                                       (k & 4) ? item.mesh->boundsMax.z : item.mesh->boundsMin.z);
                const glm::vec3 world = glm::vec3(item.model * glm::vec4(corner, 1.0f));
                lo = glm::min(lo, world);
                hi = glm::max(hi, world);
            }
        }
        if (isBoxOccluded(renderer, lo, hi)) {
            item.inView = false;
            item.occluded = true;
        }
    }
    s.cpuMilliseconds += elapsedMs(start);
}

void release(Renderer& renderer) {
    if (!renderer.occlusionState) {
        return;
    }
    OcclusionState& s = *renderer.occlusionState;
    for (OcclusionState::ReadbackSlot& slot : s.slots) {
        if (slot.buffer != 0) {
            glDeleteBuffers(1, &slot.buffer);
        }
        deleteFence(slot);
        slot = OcclusionState::ReadbackSlot{};
    }
    s.reduceTarget.release();
    s.grid.clear();
    s.levels.clear();
    s.levelSizes.clear();
    s.valid = false;
}

} // namespace Occlusion
