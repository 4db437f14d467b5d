#pragma once
/// What the benchmarks on the software GL driver share: a window-less context
/// started on a steady heap, and the bare stages of their yardstick loops
/// (one matrix uniform a draw).

#include "gpu/gl/GLContext.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace GLBench {

/// Position times uModel times uViewProj, nothing else.
inline const char* const kBareVS = R"(#version 410 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPosition, 1.0); }
)";

/// Writes depth only.
inline const char* const kBareDepthFS = R"(#version 410 core
void main() {}
)";

/// Fixes the heap's thresholds. The software driver allocates and frees large
/// blocks on every flush; glibc maps and trims those afresh until some larger
/// block happens to have been freed (compiling a program does it), so without
/// this the first loop of a program pays page faults the next one does not,
/// and a pass compared with its yardstick shows the allocator's history.
inline void keepHeapSteady() {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

/// Starts `context` (desktop GL, `width` x `height`), loads the GL functions
/// and steadies the heap; false with a message on stderr when there is none.
/// Compiled programs are cached in "renderer-bench-shader-cache" unless
/// KELMOR_SHADER_CACHE_DIR says otherwise.
inline bool startContext(GLContext::HeadlessContext& context, int width, int height) {
    keepHeapSteady();
    setenv("KELMOR_SHADER_CACHE_DIR", "renderer-bench-shader-cache", 0);
    GLContext::HeadlessDesc desc;
    desc.width = width;
    desc.height = height;
    std::string error;
    if (!context.create(desc, error) || !GLContext::loadFunctions(GLContext::HeadlessContext::procAddress)) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace GLBench
