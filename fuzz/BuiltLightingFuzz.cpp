// Fuzzes the built-lighting reader on a whole folder made from one input: the text up to the first NUL byte is
// "Lighting.json"; after it, four little-endian bytes give the length of "a.bin" (cut to what is left), then its
// bytes, and the rest is "Probes.bin". The description may name any file. The reader must never throw, and what it
// returns must hold exactly the texels and probes its sizes state; sizes come from the text, so they must be checked
// against the files before anything is allocated (the run limits allocations).

#include "render/lighting/BuiltLighting.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path& workFolder() {
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("kelmor-builtlighting-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made / "L_BuiltData");
        return made;
    }();
    return folder;
}

void writeFile(const fs::path& path, const uint8_t* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const fs::path folder = workFolder() / "L_BuiltData";
    const uint8_t* end = bytes + size;
    const uint8_t* nul = std::find(bytes, end, uint8_t(0));
    writeFile(folder / "Lighting.json", bytes, size_t(nul - bytes));
    const uint8_t* rest = nul == end ? end : nul + 1;
    size_t lightmapSize = 0;
    if (end - rest >= 4) {
        lightmapSize = size_t(rest[0]) | size_t(rest[1]) << 8 | size_t(rest[2]) << 16 | size_t(rest[3]) << 24;
        rest += 4;
    }
    lightmapSize = std::min(lightmapSize, size_t(end - rest));
    writeFile(folder / "a.bin", rest, lightmapSize);
    writeFile(folder / "Probes.bin", rest + lightmapSize, size_t(end - rest) - lightmapSize);

    const std::shared_ptr<Lighting::BuiltData> data = Lighting::loadBuiltData((workFolder() / "L.klevel").string());
    if (!data)
        return 0;
    for (const Lighting::Lightmap& lightmap : data->lightmaps) {
        check(lightmap.width >= 1 && lightmap.width <= Lighting::kMaxLightmapSide);
        check(lightmap.height >= 1 && lightmap.height <= Lighting::kMaxLightmapSide);
        const uint64_t texels = uint64_t(lightmap.width) * uint64_t(lightmap.height);
        check(lightmap.texels.size() == texels * 3);
        check(lightmap.mask.empty() || lightmap.mask.size() == texels * 4);
        check(data->findLightmap(lightmap.uid) != nullptr);
    }
    const int64_t probes = data->probeCount();
    check(probes >= 0 && probes <= Lighting::kMaxProbes);
    check(data->probeIrradiance.size() == Lighting::irradianceAtlasFloats(data->count));
    check(data->probeDistance.size() == Lighting::distanceAtlasFloats(data->count));
    check(probes > 0 || data->probeIrradiance.empty());
    return 0;
}
