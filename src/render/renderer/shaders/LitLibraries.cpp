// The fragment libraries that the lit programs compile ahead of their own
// stage, in the form the lit stage calls them: the cloud shadow and the probe
// irradiance (the local lights have a file of their own).
//
// The sky library lives with the sky's programs (SkyShaders.cpp).
// The cloud shadow answers 1 (a clear sky) until the cloud layer is written,
// and the probe library answers its fallback (the sky light) until the probe
// grids exist, which is what both do when their subsystem is switched off.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kCloudCommon[] = R"(// Sunlight let through by the cloud layer above a world point: a clear sky.
float cloudShadow(vec3 position) {
    return 1.0;
}
)";

const char kGICommon[] = R"(uniform bool uGIEnabled;
uniform bool uGIBaked;

// Diffuse light arriving at wp from the probe grids; without any grid, the
// fallback (the sky light the caller passes).
vec3 giIrradianceV(vec3 wp, vec3 n, vec3 v, vec3 fallback) {
    return fallback;
}

vec3 giIrradiance(vec3 wp, vec3 n, vec3 fallback) {
    return giIrradianceV(wp, n, n, fallback);
}
)";

} // namespace RendererShaders
