#pragma once
/// The GLSL pieces of KSR (without version lines), joined by Ksr.cpp. Internal to the upscale library.

namespace Ksr {

extern const char* const kColourFunctions; ///< YCoCg and the filtering tonemap with its inverse
extern const char* const kPrepareShader; ///< motion, disocclusion, reactive mask and view depth at render size
extern const char* const kAccumulateShader; ///< `vec4 resolve(vec2 fragCoord)` of one output pixel
extern const char* const kAccumulateFragmentMain;
extern const char* const kAccumulateComputeHeader; ///< 8 x 8 work group and the rgba16f image "uOut"
extern const char* const kAccumulateComputeMain;
extern const char* const kSharpenShader; ///< "KSR RCAS"

} // namespace Ksr
