// Texture codecs on the processor.
//
// BlockEncoders/<picture>/<format>: the engine's BC1/BC3 encoder and
// libsquish's (cluster fit, its default, and range fit, its fast mode) on
// the same 1024 × 1024 picture in one run. Every encoding is decoded by the
// same decoder (the engine's, by the published rules) and compared with the
// source: PSNR over RGB (and alpha for BC3) in dB. Counters give each
// encoder's time per picture and the ratios: squish time / engine time
// ("speedup_*", above 1 means the engine is faster) and engine PSNR − squish
// PSNR ("dB_vs_*", negative means the engine loses quality).
//
// The pictures are generated, natural-looking noise: "sky" (smooth
// gradients with soft clouds), "terrain" (fractal noise through a colour
// ramp of grass, rock and snow), "foliage" (high-frequency turbulence with
// hard edges and an alpha mask for BC3).
//
// MipChain/<kind>: the whole chain of a 2048 × 2048 picture.

#include "files/codec/texture/BlockCompression.h"
#include "files/codec/texture/BlockDecode.h"
#include "files/codec/texture/MipChain.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

/// Smooth value noise on an integer lattice, deterministic.
float latticeValue(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float valueNoise(float x, float y, uint32_t seed) {
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = latticeValue(x0, y0, seed) + (latticeValue(x0 + 1, y0, seed) - latticeValue(x0, y0, seed)) * sx;
    const float b =
        latticeValue(x0, y0 + 1, seed) + (latticeValue(x0 + 1, y0 + 1, seed) - latticeValue(x0, y0 + 1, seed)) * sx;
    return a + (b - a) * sy;
}

float fractal(float x, float y, int octaves, uint32_t seed, bool turbulent = false) {
    float sum = 0.0f, amplitude = 0.5f, frequency = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        float n = valueNoise(x * frequency, y * frequency, seed + uint32_t(o));
        if (turbulent)
            n = std::fabs(2.0f * n - 1.0f);
        sum += amplitude * n;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return sum;
}

uint8_t toByte(float v) {
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

struct Picture {
    int width = 1024;
    int height = 1024;
    std::vector<uint8_t> rgba;
};

Picture makePicture(const std::string& kind) {
    Picture p;
    p.rgba.resize(size_t(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const float u = float(x) / float(p.width);
            const float v = float(y) / float(p.height);
            float r, g, b, a = 1.0f;
            if (kind == "sky") {
                const float cloud = std::clamp((fractal(u * 6.0f, v * 4.0f, 6, 11) - 0.45f) * 2.5f, 0.0f, 1.0f);
                r = 0.25f + 0.35f * v + 0.6f * cloud;
                g = 0.45f + 0.3f * v + 0.45f * cloud;
                b = 0.85f + 0.1f * v + 0.1f * cloud;
            } else if (kind == "terrain") {
                const float h = fractal(u * 8.0f, v * 8.0f, 7, 23);
                const float detail = fractal(u * 64.0f, v * 64.0f, 3, 31) - 0.5f;
                if (h < 0.45f) {
                    r = 0.2f + 0.2f * h, g = 0.45f + 0.3f * h, b = 0.12f;
                } else if (h < 0.65f) {
                    r = g = b = 0.35f + 0.5f * (h - 0.45f);
                    r += 0.05f;
                } else {
                    r = g = b = 0.85f + 0.1f * h;
                }
                r += 0.15f * detail, g += 0.15f * detail, b += 0.12f * detail;
            } else { // foliage
                const float t = fractal(u * 24.0f, v * 24.0f, 5, 47, true);
                const float leaf = fractal(u * 48.0f, v * 48.0f, 4, 53);
                r = 0.1f + 0.5f * t * leaf;
                g = 0.3f + 0.6f * leaf;
                b = 0.05f + 0.2f * t;
                a = leaf > 0.5f ? 1.0f : std::clamp((leaf - 0.35f) * 6.0f, 0.0f, 1.0f);
            }
            uint8_t* out = &p.rgba[(size_t(y) * p.width + x) * 4];
            out[0] = toByte(r), out[1] = toByte(g), out[2] = toByte(b), out[3] = toByte(a);
        }
    }
    return p;
}

const Picture& picture(const std::string& kind) {
    static std::map<std::string, Picture> cache; // nodes stay put
    auto found = cache.find(kind);
    if (found == cache.end())
        found = cache.emplace(kind, makePicture(kind)).first;
    return found->second;
}

/// PSNR of the decoded blocks against the source, over RGB (and A).
double psnr(const Picture& source, const std::vector<uint8_t>& blocks, bool bc3) {
    std::vector<uint32_t> decoded(size_t(source.width) * source.height);
    if (bc3)
        Textures::decodeBC3Image(blocks.data(), source.width, source.height, decoded.data());
    else
        Textures::decodeBC1Image(blocks.data(), source.width, source.height, decoded.data());
    double squared = 0.0;
    size_t samples = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const uint32_t value = decoded[i];
        const int got[4] = {int((value >> 16) & 255), int((value >> 8) & 255), int(value & 255), int(value >> 24)};
        for (int c = 0; c < (bc3 ? 4 : 3); ++c) {
            const double d = double(got[c]) - double(source.rgba[4 * i + size_t(c)]);
            squared += d * d;
            ++samples;
        }
    }
    const double mse = squared / double(samples);
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

/// The picture with every alpha 255: BC1 carries no alpha, and an encoder
/// that turns low alphas into transparent texels must not be judged on them.
const Picture& opaque(const std::string& kind) {
    static std::map<std::string, Picture> cache;
    auto found = cache.find(kind);
    if (found == cache.end()) {
        Picture p = picture(kind);
        for (size_t i = 3; i < p.rgba.size(); i += 4)
            p.rgba[i] = 255;
        found = cache.emplace(kind, std::move(p)).first;
    }
    return found->second;
}

void BlockEncoders(benchmark::State& state, const std::string& kind, bool bc3) {
    const Picture& p = bc3 ? picture(kind) : opaque(kind);
    const Textures::BlockFormat format = bc3 ? Textures::BlockFormat::BC3 : Textures::BlockFormat::BC1;
    const int squishFormat = bc3 ? squish::kDxt5 : squish::kDxt1;
    std::vector<uint8_t> ours;
    std::vector<uint8_t> cluster(size_t(squish::GetStorageRequirements(p.width, p.height, squishFormat)));
    std::vector<uint8_t> range(cluster.size());
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0.0, clusterSeconds = 0.0, rangeSeconds = 0.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ours = Textures::compressLevel(p.width, p.height, p.rgba.data(), format);
        auto t1 = Clock::now();
        squish::CompressImage(p.rgba.data(), p.width, p.height, cluster.data(),
                              squishFormat | squish::kColourClusterFit);
        auto t2 = Clock::now();
        squish::CompressImage(p.rgba.data(), p.width, p.height, range.data(), squishFormat | squish::kColourRangeFit);
        auto t3 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        clusterSeconds += std::chrono::duration<double>(t2 - t1).count();
        rangeSeconds += std::chrono::duration<double>(t3 - t2).count();
        benchmark::DoNotOptimize(ours.data());
    }
    const double n = double(state.iterations());
    const double oursPsnr = psnr(p, ours, bc3);
    const double clusterPsnr = psnr(p, cluster, bc3);
    const double rangePsnr = psnr(p, range, bc3);
    state.counters["ms_engine"] = 1000.0 * oursSeconds / n;
    state.counters["ms_squish_cluster"] = 1000.0 * clusterSeconds / n;
    state.counters["ms_squish_range"] = 1000.0 * rangeSeconds / n;
    state.counters["speedup_cluster"] = clusterSeconds / oursSeconds;
    state.counters["speedup_range"] = rangeSeconds / oursSeconds;
    state.counters["dB_engine"] = oursPsnr;
    state.counters["dB_squish_cluster"] = clusterPsnr;
    state.counters["dB_vs_cluster"] = oursPsnr - clusterPsnr;
    state.counters["dB_vs_range"] = oursPsnr - rangePsnr;
}

void MipChain(benchmark::State& state, bool srgb, bool alphaTested) {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> rgba(size_t(2048) * 2048 * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t((i * 2654435761u) >> 24);
        return rgba;
    }();
    for (auto _ : state) {
        TextureChain chain = Textures::buildMipChain(pixels.data(), 2048, 2048, srgb, alphaTested, 0.5f);
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void MipChainCompressed(benchmark::State& state) {
    const Picture& p = picture("terrain");
    for (auto _ : state) {
        TextureChain chain = Textures::buildMipChain(p.rgba.data(), p.width, p.height, true, false, 0.5f);
        for (TextureLevel& level : chain)
            level.data =
                Textures::compressLevel(level.width, level.height, level.data.data(), Textures::BlockFormat::BC1);
        benchmark::DoNotOptimize(chain.data());
    }
}

BENCHMARK_CAPTURE(BlockEncoders, sky_BC1, std::string("sky"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BlockEncoders, terrain_BC1, std::string("terrain"), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BlockEncoders, foliage_BC1, std::string("foliage"), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BlockEncoders, foliage_BC3, std::string("foliage"), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(MipChain, srgb_2048, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MipChain, linear_2048, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MipChain, alpha_tested_2048, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK(MipChainCompressed)->Unit(benchmark::kMillisecond)->Name("MipChain/terrain_1024_srgb_BC1");

} // namespace
