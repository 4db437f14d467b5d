// The pak layer's hot paths side by side with zlib, on a mixed corpus (text,
// JSON, a mesh-like binary, a picture of 256 KiB each):
//   - decoding: Pak::inflateRaw against zlib's raw inflate, on the same
//     streams (zlib's level 6 output);
//   - encoding: Deflate::compress at level 6 against zlib at level 6, time and
//     output size;
//   - Pak::readFile of 10,000 small files from one mounted pak against the
//     same files read loose.
// After the run a summary prints the ratios (ours / zlib's; below 1 is
// faster or smaller), also when only aggregates are reported.

#include "files/deflate/Deflate.h"
#include "files/pak/Pak.h"
#include "files/pak/PakWriter.h"
#include "files/pak/RawDeflate.h"

#include "../../tests/files/SampleData.h"
#include "BenchRatios.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t kSampleSize = 256 * 1024;
constexpr int kSmallFiles = 10000;

struct Sample {
    const char* name;
    std::string bytes;
    std::string zlibStream; // zlib level 6, raw
};

std::vector<Sample>& corpus() {
    static std::vector<Sample> samples = [] {
        std::vector<Sample> s = {{"text", SampleData::text(kSampleSize), {}},
                                 {"json", SampleData::json(kSampleSize), {}},
                                 {"mesh", SampleData::mesh(kSampleSize), {}},
                                 {"picture", SampleData::picture(kSampleSize), {}}};
        for (Sample& sample : s) {
            z_stream z{};
            deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            sample.zlibStream.resize(deflateBound(&z, uLong(sample.bytes.size())));
            z.next_in = reinterpret_cast<Bytef*>(sample.bytes.data());
            z.avail_in = uInt(sample.bytes.size());
            z.next_out = reinterpret_cast<Bytef*>(sample.zlibStream.data());
            z.avail_out = uInt(sample.zlibStream.size());
            deflate(&z, Z_FINISH);
            sample.zlibStream.resize(z.total_out);
            deflateEnd(&z);
        }
        return s;
    }();
    return samples;
}

size_t corpusBytes() {
    size_t total = 0;
    for (const Sample& s : corpus())
        total += s.bytes.size();
    return total;
}

void inflateOurs(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> inputs;
    for (const Sample& s : corpus()) {
        std::vector<uint8_t> padded(s.zlibStream.begin(), s.zlibStream.end());
        padded.resize(padded.size() + Pak::kInflateInputPadding, 0);
        inputs.push_back(std::move(padded));
    }
    std::vector<uint8_t> out(kSampleSize + 64);
    for (auto _ : state) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            int32_t n = Pak::inflateRaw(out.data(), int32_t(kSampleSize), inputs[i].data(),
                                        int32_t(corpus()[i].zlibStream.size()));
            if (n != int32_t(kSampleSize))
                state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpusBytes()));
}

void inflateZlib(benchmark::State& state) {
    std::vector<uint8_t> out(kSampleSize);
    z_stream z{};
    inflateInit2(&z, -15);
    for (auto _ : state) {
        for (const Sample& s : corpus()) {
            inflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.zlibStream.data()));
            z.avail_in = uInt(s.zlibStream.size());
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            if (inflate(&z, Z_FINISH) != Z_STREAM_END)
                state.SkipWithError("zlib decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    inflateEnd(&z);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpusBytes()));
}

void compressOurs(benchmark::State& state) {
    std::unique_ptr<Deflate::State, decltype(&std::free)> work(
        static_cast<Deflate::State*>(std::calloc(1, sizeof(Deflate::State))), &std::free);
    std::vector<uint8_t> out(size_t(Deflate::bound(int(kSampleSize))));
    size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (const Sample& s : corpus())
            written += size_t(Deflate::compress(
                work.get(), out.data(), reinterpret_cast<const uint8_t*>(s.bytes.data()), int(s.bytes.size()), 6));
    }
    state.counters["outputBytes"] = double(written);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpusBytes()));
}

void compressZlib(benchmark::State& state) {
    std::vector<uint8_t> out(kSampleSize * 2);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (const Sample& s : corpus()) {
            deflateReset(&z);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.bytes.data()));
            z.avail_in = uInt(s.bytes.size());
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, Z_FINISH);
            written += z.total_out;
        }
    }
    deflateEnd(&z);
    state.counters["outputBytes"] = double(written);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpusBytes()));
}

// 10,000 small files (100 B to 4 KiB of text or JSON), loose in a folder and
// packed into one pak (compressed where it pays).
struct SmallFiles {
    BenchRatios::ScratchFolder scratch{"kelmor-pak-bench"};
    std::filesystem::path folder = scratch.path();
    std::string pak;
    std::vector<std::string> relative;
    SmallFiles() {
        std::filesystem::create_directories(folder / "loose");
        pak = (folder / "small.kpak").string();
        Pak::Writer writer;
        writer.open(pak);
        SampleData::Random r(42);
        for (int i = 0; i < kSmallFiles; ++i) {
            std::string name =
                "dir" + std::to_string(i % 50) + "/file" + std::to_string(i) + (i % 2 ? ".json" : ".txt");
            size_t size = 100 + r.below(4000);
            std::string bytes = i % 2 ? SampleData::json(size, uint32_t(i)) : SampleData::text(size, uint32_t(i));
            writer.add(name, bytes, true);
            std::filesystem::create_directories((folder / "loose" / name).parent_path());
            std::ofstream(folder / "loose" / name, std::ios::binary) << bytes;
            relative.push_back(name);
        }
        writer.finish();
    }
};

SmallFiles& smallFiles() {
    static SmallFiles files;
    return files;
}

void readFilePak(benchmark::State& state) {
    SmallFiles& files = smallFiles();
    Pak::unmountAll();
    Pak::setContentRoot((files.folder / "loose").string());
    Pak::mount(files.pak);
    std::string out;
    for (auto _ : state) {
        for (const std::string& name : files.relative) {
            if (!Pak::readFile(name, out))
                state.SkipWithError("pak read failed");
        }
    }
    Pak::unmountAll();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}

void readFileLoose(benchmark::State& state) {
    SmallFiles& files = smallFiles();
    Pak::unmountAll();
    std::vector<std::string> paths;
    for (const std::string& name : files.relative)
        paths.push_back((files.folder / "loose" / name).string());
    std::string out;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            if (!Pak::readFile(path, out))
                state.SkipWithError("loose read failed");
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Inflate/Pak::inflateRaw", inflateOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Inflate/zlib", inflateZlib)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Deflate6/Deflate::compress", compressOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Deflate6/zlib", compressZlib)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadFile10000/pak", readFilePak)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadFile10000/loose", readFileLoose)->Unit(benchmark::kMillisecond);
    return BenchRatios::runWithRatios(
        argc, argv,
        {{"inflate time: Pak::inflateRaw / zlib inflate", "Inflate/Pak::inflateRaw", "Inflate/zlib", ""},
         {"level 6 time: Deflate::compress / zlib", "Deflate6/Deflate::compress", "Deflate6/zlib", ""},
         {"level 6 size: Deflate::compress / zlib", "Deflate6/Deflate::compress", "Deflate6/zlib", "outputBytes"},
         {"10,000 reads: mounted pak / loose files", "ReadFile10000/pak", "ReadFile10000/loose", ""}});
}
