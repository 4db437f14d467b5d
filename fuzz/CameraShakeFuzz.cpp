// The camera shake reader on arbitrary ".kshake" bytes, through the file loader and the cache: a type error is
// the only thing that may leave the loader and nothing leaves the cache; a read shake writes a document that reads
// back to the same document; noise and waves stay within their amplitudes and envelopes within 0..1.

#include "sequencer/camera/CameraShake.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& inputPath() {
    static const std::string path = "/tmp/kshake-fuzz-" + std::to_string(getpid()) + ".kshake";
    return path;
}

bool moderate(float value) {
    return std::isfinite(value) && std::fabs(value) < 1e15f;
}

/// Each channel of a noise or wave shake is at most its amplitude times the overall amplitude.
void checkBounded(const CameraSystem::CameraShake& shake, float t) {
    const float limits[] = {shake.locationAmplitude.x, shake.locationAmplitude.y, shake.locationAmplitude.z,
                            shake.rotationAmplitude.x, shake.rotationAmplitude.y, shake.rotationAmplitude.z,
                            shake.fovAmplitude};
    bool usable = moderate(shake.amplitude);
    for (float limit : limits) {
        usable = usable && moderate(limit);
    }
    if (!usable || shake.pattern == CameraSystem::ShakePattern::Sequence) {
        return;
    }
    const CameraSystem::ViewOffset offset = CameraSystem::evaluateShake(shake, t, 12345u);
    const float values[] = {offset.x, offset.y, offset.z, offset.pitch, offset.yaw, offset.roll, offset.fov};
    for (int c = 0; c < 7; ++c) {
        const float bound = std::fabs(limits[c] * shake.amplitude) * 1.0001f;
        if (!std::isfinite(values[c]) || std::fabs(values[c]) > bound) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    CameraSystem::CameraShake shake;
    bool loaded = false;
    try {
        loaded = shake.load(inputPath());
    } catch (const nlohmann::json::type_error&) {
        loaded = false;
    }
    CameraSystem::clearShakeCache();
    const CameraSystem::CameraShake* cached = CameraSystem::findShakeAsset(inputPath());
    if ((cached != nullptr) != loaded) {
        std::abort();
    }
    CameraSystem::clearShakeCache();
    if (!loaded) {
        return 0;
    }

    const nlohmann::json written = shake.toJson();
    CameraSystem::CameraShake again;
    if (!again.fromJson(written) || again.toJson() != written) {
        std::abort();
    }
    for (float t : {0.0f, 0.01f, 0.5f, 3.0f, 1e6f, 1e30f}) {
        checkBounded(shake, t);
        if (moderate(shake.blendIn) && moderate(shake.blendOut) && moderate(shake.duration)) {
            const float weight = CameraSystem::shakeEnvelope(shake, t, t > 1.0f ? 1.0f : -1.0f);
            if (!(weight >= 0.0f && weight <= 1.0f)) {
                std::abort();
            }
        }
    }
    return 0;
}
