// The probe irradiance library that the lit programs compile ahead of their
// own stage, in the form the lit stage calls it (the local lights, the clouds
// and the sky have files of their own).
//
// The probe library answers its fallback (the sky light) until the probe
// grids exist, which is what it does when probe GI is switched off.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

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
