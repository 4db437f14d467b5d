// One material per node type, linked and drawn on the software driver (desktop
// GL and GL ES): the emissive colour read back from the middle pixel is the
// value the node should give.

#include "gpu/gl/ShaderCache.h"
#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialCompiler.h"
#include "assets/material/graph/NodeCatalogue.h"

#include "GLTestSupport.h"
#include "MaterialShaderCheck.h"

#include <glad/gl.h>

#include <cmath>
#include <map>

using namespace MaterialGraph;
using json = nlohmann::json;

namespace {

/// UV of the middle pixel (128, 128) of the 256 x 256 framebuffer.
constexpr float kUV = 128.5f / 256.0f;

struct Row {
    const char* name; ///< the node type under test
    const char* type; ///< the node added (differs for FunctionOutput, tested through a call)
    json props; ///< merged over the new node's props
    std::array<float, 3> expected;
    const char* pin = nullptr; ///< output pin; the first when null
    bool widen = false; ///< a Vector 2 result, appended with 0 for the colour
    int tolerance = 1;
    std::map<std::string, std::array<float, 3>> feeds = {}; ///< inputs linked from Constant3Vector nodes
};

// The generated noise, evaluated the same way on the CPU.
float fract(float x) {
    return x - std::floor(x);
}
float hash(float x, float y, float z) {
    x = fract(x * 0.1031f), y = fract(y * 0.1030f), z = fract(z * 0.0973f);
    const float d = x * (y + 33.33f) + y * (x + 33.33f) + z * (z + 33.33f);
    x += d, y += d, z += d;
    return fract((x + y) * z);
}
float noise1(float x, float y, float z) {
    const float ix = std::floor(x), iy = std::floor(y), iz = std::floor(z);
    const float fx = x - ix, fy = y - iy, fz = z - iz;
    const auto smooth = [](float f) { return f * f * (3.0f - 2.0f * f); };
    const float ux = smooth(fx), uy = smooth(fy), uz = smooth(fz);
    const auto mix = [](float a, float b, float t) { return a * (1 - t) + b * t; };
    const auto h = [&](float a, float b, float c) { return hash(ix + a, iy + b, iz + c); };
    return mix(mix(mix(h(0, 0, 0), h(1, 0, 0), ux), mix(h(0, 1, 0), h(1, 1, 0), ux), uy),
               mix(mix(h(0, 0, 1), h(1, 0, 1), ux), mix(h(0, 1, 1), h(1, 1, 1), ux), uy), uz);
}
float noise(float x, float y, float z, int levels) {
    float sum = 0, amp = 0.5f, total = 0;
    for (int i = 0; i < levels; ++i) {
        sum += noise1(x, y, z) * amp;
        total += amp;
        x = x * 2.03f + 17.1f, y = y * 2.03f + 17.1f, z = z * 2.03f + 17.1f;
        amp *= 0.5f;
    }
    return sum / std::max(total, 1e-4f);
}

std::array<float, 3> grey(float value) {
    return {value, value, value};
}

std::vector<Row> rows() {
    const std::array<float, 3> texel{64 / 255.0f, 128 / 255.0f, 191 / 255.0f};
    const std::array<float, 3> colour{0.25f, 0.5f, 0.75f};
    const float angle = 0.5f * 0.25f * 6.2831853f, d = kUV - 0.5f;
    const json four = json::array({0.25, 0.5, 0.75, 1.0});
    return {
        {"Material", "Material", {}, grey(0)},
        {"Constant", "Constant", {{"value", 0.25}}, grey(0.25f)},
        {"Constant2Vector", "Constant2Vector", {{"value", {0.25, 0.5}}}, {0.25f, 0.5f, 0}, nullptr, true},
        {"Constant3Vector", "Constant3Vector", {{"value", {0.25, 0.5, 0.75}}}, colour},
        {"Constant4Vector", "Constant4Vector", {{"value", four}}, colour, "RGB"},
        {"Time", "Time", {}, grey(0.5f)},
        {"ScalarParameter", "ScalarParameter", {{"name", "S"}, {"value", 0.25}}, grey(0.25f)},
        {"VectorParameter", "VectorParameter", {{"name", "V"}, {"value", four}}, colour, "RGB"},
        {"TextureSampleParameter", "TextureSampleParameter", {{"name", "T"}, {"texture", "t.png"}}, texel, "RGB"},
        {"CollectionParameter", "CollectionParameter", {{"collection", "G.kmpc"}, {"parameter", "V"}}, colour, "RGB"},
        {"TextureSample", "TextureSample", {{"texture", "t.png"}}, texel, "RGB"},
        {"TexCoord", "TexCoord", {}, {kUV, kUV, 0}, nullptr, true},
        {"Panner", "Panner", {}, {kUV + 0.05f, kUV, 0}, nullptr, true},
        {"Rotator",
         "Rotator",
         {},
         {d * std::cos(angle) - d * std::sin(angle) + 0.5f, d * std::sin(angle) + d * std::cos(angle) + 0.5f, 0},
         nullptr,
         true},
        {"Add", "Add", {{"in", {{"A", 0.25}, {"B", 0.5}}}}, grey(0.75f)},
        {"Subtract", "Subtract", {{"in", {{"A", 0.75}, {"B", 0.25}}}}, grey(0.5f)},
        {"Multiply", "Multiply", {{"in", {{"A", 0.5}, {"B", 0.5}}}}, grey(0.25f)},
        {"Divide", "Divide", {{"in", {{"A", 0.5}, {"B", 2}}}}, grey(0.25f)},
        {"Lerp", "Lerp", {{"in", {{"A", 0}, {"B", 1}, {"Alpha", 0.25}}}}, grey(0.25f)},
        {"Clamp", "Clamp", {{"in", {{"Input", 2}, {"Min", 0}, {"Max", 0.5}}}}, grey(0.5f)},
        {"Saturate", "Saturate", {{"in", {{"Input", 1.5}}}}, grey(1)},
        {"Power", "Power", {{"in", {{"Base", 0.5}, {"Exp", 2}}}}, grey(0.25f)},
        {"Abs", "Abs", {{"in", {{"Input", -0.25}}}}, grey(0.25f)},
        {"Min", "Min", {{"in", {{"A", 0.25}, {"B", 0.5}}}}, grey(0.25f)},
        {"Max", "Max", {{"in", {{"A", 0.25}, {"B", 0.5}}}}, grey(0.5f)},
        {"OneMinus", "OneMinus", {{"in", {{"Input", 0.25}}}}, grey(0.75f)},
        {"Sine", "Sine", {{"in", {{"Input", 0.125}}}}, grey(std::sqrt(0.5f))},
        {"Cosine", "Cosine", {{"in", {{"Input", 0.125}}}}, grey(std::sqrt(0.5f))},
        {"Frac", "Frac", {{"in", {{"Input", 1.25}}}}, grey(0.25f)},
        {"Floor", "Floor", {{"in", {{"Input", 1.5}}}}, grey(1)},
        {"Ceil", "Ceil", {{"in", {{"Input", 0.25}}}}, grey(1)},
        {"Sqrt", "Sqrt", {{"in", {{"Input", 0.25}}}}, grey(0.5f)},
        {"Step", "Step", {{"in", {{"Edge", 0.5}, {"X", 0.75}}}}, grey(1)},
        {"Smoothstep", "Smoothstep", {{"in", {{"Value", 0.25}}}}, grey(0.15625f)},
        {"If", "If", {{"in", {{"A", 0.75}, {"B", 0.25}, {"A > B", 0.25}, {"A < B", 0.75}}}}, grey(0.25f)},
        {"Dot", "Dot", {{"in", {{"A", 0.5}, {"B", 0.5}}}}, grey(0.25f)},
        {"Cross", "Cross", {{"in", {{"A", {1, 0, 0}}, {"B", {0, 1, 0}}}}}, {0, 0, 1}},
        {"Normalize", "Normalize", {{"in", {{"Input", 2}}}}, grey(1)},
        {"Length", "Length", {{"in", {{"Input", -0.5}}}}, grey(0.5f)},
        {"Distance", "Distance", {{"in", {{"A", 0.25}, {"B", 1}}}}, grey(0.75f)},
        {"Append", "Append", {{"in", {{"A", 0.25}, {"B", 0.5}}}}, {0.25f, 0.5f, 0}, nullptr, true},
        {"ComponentMask",
         "ComponentMask",
         {{"r", true}, {"g", false}, {"b", true}},
         {0.25f, 0.75f, 0},
         nullptr,
         true,
         1,
         {{"Input", colour}}},
        {"Desaturation", "Desaturation", {{"in", {{"Input", {1, 0, 0}}}}}, grey(0.3f)},
        {"Fresnel", "Fresnel", {{"in", {{"Exponent", 1}}}}, grey(0.04f + 0.96f * 0.2f)},
        {"BlendNormals", "BlendNormals", {}, {0, 0, 1}},
        {"Noise", "Noise", {}, grey(noise(0.25f, 0.5f, 0.75f, 3)), nullptr, false, 2},
        {"WorldPosition", "WorldPosition", {}, colour},
        {"ObjectPosition", "ObjectPosition", {}, {0.1f, 0.2f, 0.3f}},
        {"VertexNormal", "VertexNormal", {}, {0, 0, 1}},
        {"VertexColor", "VertexColor", {}, {0.9f, 0.8f, 0.7f}, "RGB"},
        {"CameraVector", "CameraVector", {}, {0, 0.6f, 0.8f}},
        {"CameraPosition", "CameraPosition", {}, {0.4f, 0.3f, 0.2f}},
        {"PixelDepth", "PixelDepth", {}, grey(0.6f)},
        {"SceneDepth", "SceneDepth", {}, grey(0.7f)},
        {"Reroute", "Reroute", {}, colour, nullptr, false, 1, {{"Input", colour}}},
        {"Comment", "Comment", {}, grey(0)},
        {"FunctionCall", "FunctionCall", {{"function", "Pass.kmat"}, {"in", {{"In", {0.25, 0.5, 0.75}}}}}, colour},
        {"FunctionInput", "FunctionInput", {{"type", "Vec3"}, {"value", {0.25, 0.5, 0.75}}}, colour},
        {"FunctionOutput",
         "FunctionCall",
         {{"function", "Pass.kmat"}, {"in", {{"In", {0.5, 0.25, 1}}}}},
         {0.5f, 0.25f, 1}},
    };
}

/// The material of a row: its node feeding the emissive colour.
Graph materialOf(const Row& row, const Environment& env) {
    Graph graph;
    if (std::string(row.type) == "Material") {
        return graph;
    }
    const int32_t id = graph.addNode(row.type, {0, 0});
    for (const auto& [key, value] : row.props.items()) {
        graph.findNode(id)->props[key] = value;
    }
    for (const auto& [pin, value] : row.feeds) {
        const int32_t constant = graph.addNode("Constant3Vector", {0, 0});
        graph.findNode(constant)->props["value"] = {value[0], value[1], value[2]};
        graph.connect(constant, "Value", id, pin);
    }
    if (std::string(row.type) == "Comment") {
        return graph;
    }
    std::pair<int32_t, std::string> source{id, row.pin ? row.pin : outputPins(graph, *graph.findNode(id), env)[0].name};
    if (row.widen) {
        const int32_t append = graph.addNode("Append", {0, 0});
        graph.connect(source.first, source.second, append, "A");
        graph.findNode(append)->props["in"]["B"] = 0.0;
        source = {append, "Result"};
    }
    graph.connect(source.first, source.second, 1, "Emissive");
    return graph;
}

class MaterialNodeDraw {
public:
    explicit MaterialNodeDraw(bool es) : es_(es) {
        pass_ = newFunctionGraph();
        env_.loadFunction = [this](const std::string& path) { return path == "Pass.kmat" ? &pass_ : nullptr; };
        env_.collectionParameterKind = [](const std::string& collection, const std::string& parameter) {
            return collection == "G.kmpc" && parameter == "V" ? 2 : 0;
        };
        const uint8_t texel[4] = {64, 128, 191, 255};
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    ~MaterialNodeDraw() {
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteTextures(1, &texture_);
    }

    void check(const Row& row) {
        SCOPED_TRACE(row.name);
        const CompiledMaterial result = compileGlsl(materialOf(row, env_), env_);
        ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0].message);
        const GLuint program = TestSupport::buildTestProgram(
            ShaderCache::adapt(MaterialShaderCheck::vertexShader(result.vertexCode), es_, nullptr),
            ShaderCache::adapt(MaterialShaderCheck::fragmentShader(result.fragmentCode), es_, nullptr));
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_TRUE(linked);
        glUseProgram(program);
        for (const Parameter& parameter : result.parameters) {
            if (parameter.kind != ParameterKind::Texture) {
                const std::string name = "uKGParam[" + std::to_string(parameter.slot) + "]";
                glUniform4fv(glGetUniformLocation(program, name.c_str()), 1, parameter.value.data());
            }
        }
        const float global[4] = {0.25f, 0.5f, 0.75f, 1};
        glUniform4fv(glGetUniformLocation(program, "uKGGlobal[0]"), 1, global);
        for (size_t unit = 0; unit < result.textures.size(); ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture_);
            glUniform1i(glGetUniformLocation(program, ("uKGTex" + std::to_string(unit)).c_str()),
                        static_cast<GLint>(unit));
        }
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const TestSupport::Image pixel = TestSupport::readPixels(128, 128, 1, 1);
        glUseProgram(0);
        glDeleteProgram(program);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        for (int c = 0; c < 3; ++c) {
            const float wanted = std::clamp(row.expected[c], 0.0f, 1.0f) * 255.0f;
            EXPECT_NEAR(pixel.at(0, 0)[c], wanted, row.tolerance + 0.5f) << "channel " << c;
        }
    }

private:
    bool es_;
    Graph pass_;
    Environment env_;
    GLuint texture_ = 0, vao_ = 0, buffer_ = 0;
};

void checkAllNodeTypes(bool es) {
    const std::vector<Row> table = rows();
    ASSERT_EQ(table.size(), nodeCatalogue().size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].name, nodeCatalogue()[i].type); // one row per node type, in catalogue order
    }
    MaterialNodeDraw draw(es);
    for (const Row& row : table) {
        draw.check(row);
    }
}

} // namespace

TEST_F(GLTest, MaterialNodeTypesDrawTheirValues) {
    checkAllNodeTypes(false);
}

TEST_F(GLESTest, MaterialNodeTypesDrawTheirValues) {
    checkAllNodeTypes(true);
}
