#pragma once
/// Helpers of the graph material tests on the render hardware interface: the
/// scene renderer's graph entry points, a SPIR-V module read as instructions,
/// and the SPIR-V validator's verdict (run as a program when installed).

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace SpirvCheck {

/// The graph entry points in the scene renderer's order: name, stage, and
/// whether only masked or offset materials need it.
struct EntryPoint {
    const char* name;
    uint8_t stage;
    bool shadowOnly;
};
inline const EntryPoint kEntryPoints[] = {
    {"VSMainGraph", 0, false},  {"VSSkinnedGraph", 0, false},      {"PSGraph", 1, false},
    {"VSShadowGraph", 0, true}, {"VSShadowSkinnedGraph", 0, true}, {"PSShadowGraph", 1, true},
};

struct Instruction {
    uint32_t opcode;
    std::vector<uint32_t> operands;
};

/// The instructions after the header of a well-formed module.
inline std::vector<Instruction> instructionsOf(const std::vector<uint32_t>& module) {
    std::vector<Instruction> list;
    for (size_t at = 5; at < module.size();) {
        const uint32_t count = std::max<uint32_t>(module[at] >> 16, 1);
        EXPECT_LE(at + count, module.size());
        list.push_back(
            {module[at] & 0xffffu,
             std::vector<uint32_t>(module.begin() + static_cast<long>(at) + 1,
                                   module.begin() + static_cast<long>(std::min(module.size(), at + count)))});
        at += count;
    }
    return list;
}

/// The literal string that starts at operand `first`.
inline std::string literalAt(const std::vector<uint32_t>& operands, size_t first) {
    std::string text;
    for (size_t i = first; i < operands.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            const char c = static_cast<char>((operands[i] >> (8 * b)) & 0xffu);
            if (c == 0) {
                return text;
            }
            text.push_back(c);
        }
    }
    return text;
}

/// The validator's verdict on a module for Vulkan 1.0; empty when it
/// accepts it or is not installed.
inline std::string validatorComplaint(const std::vector<uint32_t>& module, const std::string& name) {
    static const bool present = std::system("command -v spirv-val > /dev/null 2>&1") == 0;
    if (!present) {
        return {};
    }
    // A folder of this process's own: tests run side by side as separate processes.
    static const TestSupport::TempDir scratch;
    const std::filesystem::path& folder = scratch.path();
    const std::filesystem::path file = folder / (name + ".spv");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size() * 4));
    }
    const std::filesystem::path log = folder / (name + ".log");
    const std::string command =
        "spirv-val --target-env vulkan1.0 '" + file.string() + "' > '" + log.string() + "' 2>&1";
    if (std::system(command.c_str()) == 0) {
        return {};
    }
    std::ifstream in(log);
    return "spirv-val refused " + name + ": " + std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace SpirvCheck
