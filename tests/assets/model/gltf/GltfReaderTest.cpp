#include "assets/model/gltf/Gltf.h"

#include "GltfFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using GltfFixture::Builder;

nlohmann::json base();

struct Document {
    cgltf_data* data = nullptr;
    cgltf_result parse(const std::string& bytes) {
        cgltf_options options;
        return cgltf_parse(&options, bytes.data(), bytes.size(), &data);
    }
    cgltf_result load(const char* path = nullptr) {
        cgltf_options options;
        return cgltf_load_buffers(&options, data, path);
    }
    ~Document() { cgltf_free(data); }
};

void expectPositions(const cgltf_data* data) {
    ASSERT_EQ(data->meshes_count, 1u);
    const cgltf_primitive& prim = data->meshes[0].primitives[0];
    ASSERT_EQ(prim.attributes_count, 3u);
    const cgltf_accessor* positions = nullptr;
    for (size_t i = 0; i < prim.attributes_count; ++i)
        if (prim.attributes[i].type == cgltf_attribute_type_position)
            positions = prim.attributes[i].data;
    ASSERT_NE(positions, nullptr);
    ASSERT_EQ(positions->count, 3u);
    float v[3];
    ASSERT_TRUE(cgltf_accessor_read_float(positions, 2, v, 3));
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_FALSE(cgltf_accessor_read_float(positions, 3, v, 3)); // past the count
    EXPECT_FALSE(cgltf_accessor_read_float(positions, 0, v, 2)); // too small an element
}

TEST(GltfReaderTest, ReadsEmbeddedBinaryAndSplitFiles) {
    Builder model = GltfFixture::skinnedModel();
    {
        Document doc;
        ASSERT_EQ(doc.parse(model.embedded()), cgltf_result_success);
        EXPECT_EQ(doc.data->file_type, cgltf_file_type_gltf);
        ASSERT_EQ(doc.load(), cgltf_result_success) << cgltf_last_error();
        expectPositions(doc.data);
    }
    {
        Document doc;
        std::string glb = model.glb();
        ASSERT_EQ(doc.parse(glb), cgltf_result_success) << cgltf_last_error();
        EXPECT_EQ(doc.data->file_type, cgltf_file_type_glb);
        ASSERT_EQ(doc.load(), cgltf_result_success) << cgltf_last_error();
        EXPECT_EQ(doc.data->buffers[0].data, doc.data->bin); // used in place
        expectPositions(doc.data);
        EXPECT_EQ(doc.data->nodes_count, 4u);
        EXPECT_EQ(doc.data->nodes[2].parent, &doc.data->nodes[1]);
        EXPECT_EQ(doc.data->skins[0].joints[1], &doc.data->nodes[2]);
        EXPECT_EQ(doc.data->animations[0].channels[1].sampler->interpolation, cgltf_interpolation_type_step);
        EXPECT_EQ(doc.data->animations[0].channels[0].target_path, cgltf_animation_path_type_rotation);
    }
    {
        TestSupport::TempDir dir;
        std::string path = model.writeSplit(dir.path().string(), "split model");
        cgltf_options options;
        cgltf_data* data = nullptr;
        ASSERT_EQ(cgltf_parse_file(&options, path.c_str(), &data), cgltf_result_success);
        EXPECT_EQ(cgltf_load_buffers(&options, data, path.c_str()), cgltf_result_success) << cgltf_last_error();
        expectPositions(data);
        cgltf_free(data);
    }
}

TEST(GltfReaderTest, ComponentsAreUnpacked) {
    Builder b;
    int u8 = b.accessor(std::vector<uint8_t>{255, 0, 51, 128}, 5121, "VEC4", true);
    int i16 = b.accessor(std::vector<int16_t>{-32768, 32767}, 5122, "VEC2", true);
    int u16 = b.accessor(std::vector<uint16_t>{65535, 7}, 5123, "SCALAR");
    int mat = b.accessor(std::vector<uint8_t>{1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0}, 5121, "MAT2");
    b.doc["accessors"][mat]["count"] = 2; // two padded 8-byte matrices
    b.doc["accessors"].push_back({{"componentType", 5126}, {"count", 2}, {"type", "VEC3"}});
    Document doc;
    ASSERT_EQ(doc.parse(b.embedded()), cgltf_result_success) << cgltf_last_error();
    ASSERT_EQ(doc.load(), cgltf_result_success) << cgltf_last_error();
    float f[4];
    ASSERT_TRUE(cgltf_accessor_read_float(&doc.data->accessors[u8], 0, f, 4));
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[2], 0.2f);
    ASSERT_TRUE(cgltf_accessor_read_float(&doc.data->accessors[i16], 0, f, 2));
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[1], 1.0f);
    cgltf_uint u[4];
    ASSERT_TRUE(cgltf_accessor_read_uint(&doc.data->accessors[u8], 0, u, 4));
    EXPECT_EQ(u[3], 128u);
    EXPECT_EQ(cgltf_accessor_read_index(&doc.data->accessors[u16], 0), 65535u);
    EXPECT_EQ(cgltf_accessor_read_index(&doc.data->accessors[u16], 1), 7u);
    EXPECT_EQ(cgltf_accessor_read_index(&doc.data->accessors[u16], 2), 0u);
    ASSERT_TRUE(cgltf_accessor_read_float(&doc.data->accessors[mat], 0, f, 4));
    EXPECT_EQ(f[2], 3.0f); // columns of byte matrices start on 4-byte boundaries
    ASSERT_TRUE(cgltf_accessor_read_float(&doc.data->accessors[4], 1, f, 3)); // no view: zeros
    EXPECT_EQ(f[0], 0.0f);
}

// Sparse accessors as glTF defines them: the base data (or zeros without a
// view) with the listed elements replaced.
TEST(GltfReaderTest, SparseAccessorsAreExpanded) {
    Builder b;
    const int base = b.floats({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, "VEC3");
    const int indices = b.accessor(std::vector<uint16_t>{1, 3}, 5123, "SCALAR");
    const int values = b.floats({7, 8, 9, -1, -2, -3}, "VEC3");
    const int indexValues = b.accessor(std::vector<uint16_t>{5, 6}, 5123, "SCALAR");
    auto sparse = [&](int valuesAccessor) {
        return nlohmann::json{
            {"count", 2},
            {"indices", {{"bufferView", b.doc["accessors"][indices]["bufferView"]}, {"componentType", 5123}}},
            {"values", {{"bufferView", b.doc["accessors"][valuesAccessor]["bufferView"]}}}};
    };
    nlohmann::json overBase = b.doc["accessors"][base];
    overBase["sparse"] = sparse(values);
    b.doc["accessors"].push_back(overBase); // 4
    b.doc["accessors"].push_back(
        {{"componentType", 5126}, {"count", 5}, {"type", "VEC3"}, {"sparse", sparse(values)}}); // 5: on zeros
    b.doc["accessors"].push_back(
        {{"componentType", 5123}, {"count", 4}, {"type", "SCALAR"}, {"sparse", sparse(indexValues)}}); // 6
    Document doc;
    ASSERT_EQ(doc.parse(b.embedded()), cgltf_result_success) << cgltf_last_error();
    ASSERT_EQ(doc.load(), cgltf_result_success) << cgltf_last_error();
    const float want[2][5][3] = {{{1, 1, 1}, {7, 8, 9}, {3, 3, 3}, {-1, -2, -3}, {0, 0, 0}},
                                 {{0, 0, 0}, {7, 8, 9}, {0, 0, 0}, {-1, -2, -3}, {0, 0, 0}}};
    for (int a = 0; a < 2; ++a) {
        const cgltf_accessor& accessor = doc.data->accessors[4 + a];
        for (size_t i = 0; i < accessor.count; ++i) {
            float f[3];
            ASSERT_TRUE(cgltf_accessor_read_float(&accessor, i, f, 3)) << a << " " << i;
            EXPECT_EQ(f[0], want[a][i][0]) << a << " " << i;
            EXPECT_EQ(f[2], want[a][i][2]) << a << " " << i;
        }
    }
    EXPECT_EQ(doc.data->accessors[4].count, 4u);
    float f[3];
    EXPECT_FALSE(cgltf_accessor_read_float(&doc.data->accessors[4], 4, f, 3)); // past the count
    const cgltf_accessor* list = &doc.data->accessors[6];
    EXPECT_EQ(cgltf_accessor_read_index(list, 0), 0u);
    EXPECT_EQ(cgltf_accessor_read_index(list, 1), 5u);
    EXPECT_EQ(cgltf_accessor_read_index(list, 2), 0u);
    EXPECT_EQ(cgltf_accessor_read_index(list, 3), 6u);

    // Substitutions out of order, past the count, or past their view.
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        int count;
    } cases[] = {{"falling", {3, 1}, 2},
                 {"repeated", {1, 1}, 2},
                 {"past the count", {1, 4}, 2},
                 {"more than the values", {0, 1, 2}, 3}};
    for (const Case& c : cases) {
        Builder broken;
        broken.floats({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, "VEC3");
        const int i = broken.accessor(c.indices, 5123, "SCALAR");
        const int v = broken.floats({7, 8, 9, -1, -2, -3}, "VEC3");
        broken.doc["accessors"][0]["sparse"] = {
            {"count", c.count},
            {"indices", {{"bufferView", broken.doc["accessors"][i]["bufferView"]}, {"componentType", 5123}}},
            {"values", {{"bufferView", broken.doc["accessors"][v]["bufferView"]}}}};
        Document refused;
        ASSERT_EQ(refused.parse(broken.embedded()), cgltf_result_success) << c.name;
        EXPECT_EQ(refused.load(), cgltf_result_data_too_short) << c.name;
        EXPECT_NE(std::string(cgltf_last_error()).find("accessor 0"), std::string::npos) << cgltf_last_error();
    }
}

// Files that glTF allows: unknown chunks after the JSON of a GLB, integers
// written as 1.0 or 1e0, byte and short matrices in tight views.
TEST(GltfReaderTest, ReadsWhatGltfAllows) {
    const std::string glb = GltfFixture::skinnedModel().glb();
    uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    const size_t afterJson = 20 + jsonLength;
    std::string extra = std::string("\4\0\0\0XTRA", 8) + "abcd";
    std::string withChunk = glb.substr(0, afterJson) + extra + glb.substr(afterJson);
    const uint32_t total = uint32_t(withChunk.size());
    std::memcpy(withChunk.data() + 8, &total, 4);
    {
        Document doc;
        ASSERT_EQ(doc.parse(withChunk), cgltf_result_success) << cgltf_last_error();
        ASSERT_EQ(doc.load(), cgltf_result_success) << cgltf_last_error();
        expectPositions(doc.data);
    }

    std::string text = base().dump();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"count\":1", "\"count\":1.0"},
                                   {"\"bufferView\":0", "\"bufferView\":0e0"},
                                   {"\"componentType\":5126", "\"componentType\":5.126e3"},
                                   {"\"byteLength\":12", "\"byteLength\":12.0"}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    {
        Document doc;
        ASSERT_EQ(doc.parse(text), cgltf_result_success) << cgltf_last_error();
        ASSERT_EQ(doc.load(), cgltf_result_success) << cgltf_last_error();
        EXPECT_EQ(doc.data->accessors[0].count, 1u);
        EXPECT_EQ(doc.data->accessors[0].component_type, cgltf_component_type_r_32f);
    }
    text.replace(text.find("1.0"), 3, "1.5");
    Document fraction;
    EXPECT_EQ(fraction.parse(text), cgltf_result_invalid_gltf);

    // One matrix in a view that ends at its last component.
    struct Matrix {
        const char* type;
        int componentType;
        size_t bytes;
        size_t lastOffset; // of the last component
    } matrices[] = {{"MAT2", 5121, 6, 5}, {"MAT3", 5121, 11, 10}, {"MAT3", 5123, 22, 20}, {"MAT2", 5123, 8, 6}};
    for (const Matrix& m : matrices) {
        Builder b;
        std::vector<uint8_t> bytes(m.bytes, 0);
        bytes[m.lastOffset] = 9;
        b.accessor(bytes, m.componentType, m.type);
        b.doc["accessors"][0]["count"] = 1;
        Document doc;
        ASSERT_EQ(doc.parse(b.embedded()), cgltf_result_success) << m.type;
        ASSERT_EQ(doc.load(), cgltf_result_success) << m.type << " " << m.bytes << ": " << cgltf_last_error();
        float f[16];
        ASSERT_TRUE(cgltf_accessor_read_float(&doc.data->accessors[0], 0, f, 16));
        EXPECT_EQ(f[cgltf_num_components(doc.data->accessors[0].type) - 1], 9.0f) << m.type;
    }
}

// Hostile sizes and depths are refused before they cost memory or stack.
TEST(GltfReaderTest, HostileSizesAndDepthsAreRefused) {
    for (uint64_t length : {uint64_t(1) << 31, uint64_t(1) << 62, uint64_t(13)}) {
        nlohmann::json doc = base();
        doc["buffers"][0]["byteLength"] = length;
        Document parsed;
        ASSERT_EQ(parsed.parse(doc.dump()), cgltf_result_success);
        EXPECT_EQ(parsed.load(), cgltf_result_data_too_short) << length;
        EXPECT_NE(std::string(cgltf_last_error()).find("shorter than its byte length"), std::string::npos);
    }
    auto withExtras = [](size_t depth) {
        std::string text = base().dump();
        text.pop_back();
        text += ",\"extras\":";
        text.append(depth, '[');
        text.append(depth, ']');
        text += '}';
        return text;
    };
    Document parsed;
    EXPECT_EQ(parsed.parse(withExtras(100000)), cgltf_result_invalid_json);
    EXPECT_NE(std::string(cgltf_last_error()).find("nested deeper than 512 levels"), std::string::npos)
        << cgltf_last_error();
    const std::string within = withExtras(511);
    Document fine;
    EXPECT_EQ(fine.parse(within), cgltf_result_success) << cgltf_last_error();
}

// A minimal valid document with one mesh, one node and a buffer.
nlohmann::json base() {
    return nlohmann::json::parse(R"({
        "asset": {"version": "2.0"},
        "buffers": [{"byteLength": 12, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAA"}],
        "bufferViews": [{"buffer": 0, "byteLength": 12}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 1, "type": "VEC3"}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "nodes": [{"mesh": 0}]
    })");
}

TEST(GltfReaderTest, BrokenDocumentsAreRefused) {
    struct Case {
        const char* name;
        nlohmann::json patch; // merged into the base document
        cgltf_result result;
        const char* error;
    } cases[] = {
        {"legacy", {{"asset", {{"version", "1.0"}}}}, cgltf_result_legacy_gltf, "only 2.x"},
        {"no version",
         {{"asset", nlohmann::json::object({{"version", nullptr}})}},
         cgltf_result_invalid_gltf,
         "no version"},
        {"node index", {{"nodes", {{{"mesh", 3}}}}}, cgltf_result_invalid_gltf, "node 0 \"mesh\" is 3"},
        {"two parents",
         {{"nodes", {{{"children", {2}}}, {{"children", {2}}}, nlohmann::json::object()}}},
         cgltf_result_invalid_gltf,
         "two parents"},
        {"component type",
         {{"accessors", {{{"bufferView", 0}, {"componentType", 5124}, {"count", 1}, {"type", "VEC3"}}}}},
         cgltf_result_invalid_gltf,
         "component type"},
        {"type",
         {{"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 1}, {"type", "VEC5"}}}}},
         cgltf_result_invalid_gltf,
         "element type"},
        {"count is a string",
         {{"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", "1"}, {"type", "VEC3"}}}}},
         cgltf_result_invalid_gltf,
         "count"},
        {"meshes not an array", {{"meshes", {{"a", 1}}}}, cgltf_result_invalid_gltf, "not an array"},
        {"loop", {{"nodes", {{{"children", {1}}}, {{"children", {0}}}}}}, cgltf_result_invalid_gltf, "loop"},
        {"negative index", {{"nodes", {{{"mesh", -1}}}}}, cgltf_result_invalid_gltf, "not an index"},
        {"stride",
         {{"bufferViews", {{{"buffer", 0}, {"byteLength", 12}, {"byteStride", 4}}}}},
         cgltf_result_invalid_gltf,
         "stride"},
        {"scalar position",
         {{"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "SCALAR"}}}}},
         cgltf_result_invalid_gltf,
         "POSITION is a SCALAR accessor"},
        {"two-component colour",
         {{"accessors",
           {{{"bufferView", 0}, {"componentType", 5126}, {"count", 1}, {"type", "VEC3"}},
            {{"bufferView", 0}, {"componentType", 5126}, {"count", 1}, {"type", "VEC2"}}}},
          {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"COLOR_0", 1}}}}}}}}}},
         cgltf_result_invalid_gltf,
         "COLOR_0 is a VEC2 accessor"},
    };
    for (const Case& c : cases) {
        nlohmann::json doc = base();
        doc.merge_patch(c.patch);
        Document parsed;
        EXPECT_EQ(parsed.parse(doc.dump()), c.result) << c.name;
        EXPECT_NE(std::string(cgltf_last_error()).find(c.error), std::string::npos)
            << c.name << ": " << cgltf_last_error();
        EXPECT_EQ(parsed.data, nullptr);
    }
    Document notJson;
    EXPECT_EQ(notJson.parse("{\"asset\": "), cgltf_result_invalid_json);
}

TEST(GltfReaderTest, BuffersOutsideTheirDataAreRefused) {
    struct Case {
        const char* name;
        nlohmann::json patch;
        cgltf_result result;
    } cases[] = {
        {"short data URI",
         {{"buffers", {{{"byteLength", 16}, {"uri", "data:;base64,AAAAAAAAAAAAAAAA"}}}}},
         cgltf_result_data_too_short},
        {"not base64",
         {{"buffers", {{{"byteLength", 12}, {"uri", "data:text/plain,hello"}}}}},
         cgltf_result_unknown_format},
        {"view past buffer",
         {{"bufferViews", {{{"buffer", 0}, {"byteOffset", 4}, {"byteLength", 12}}}}},
         cgltf_result_data_too_short},
        {"accessor past view",
         {{"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 2}, {"type", "VEC3"}}}}},
         cgltf_result_data_too_short},
        {"huge count without data",
         {{"accessors", {{{"componentType", 5126}, {"count", 4000000000u}, {"type", "VEC3"}}}}},
         cgltf_result_invalid_gltf},
        {"no uri", {{"buffers", {{{"byteLength", 12}}}}}, cgltf_result_invalid_gltf},
        {"absolute path", {{"buffers", {{{"byteLength", 12}, {"uri", "/etc/passwd"}}}}}, cgltf_result_unknown_format},
        {"remote",
         {{"buffers", {{{"byteLength", 12}, {"uri", "http://example.invalid/a.bin"}}}}},
         cgltf_result_unknown_format},
        {"missing file", {{"buffers", {{{"byteLength", 12}, {"uri", "missing.bin"}}}}}, cgltf_result_file_not_found},
    };
    TestSupport::TempDir dir;
    std::string gltfPath = dir.file("model.gltf");
    for (const Case& c : cases) {
        nlohmann::json doc = base();
        doc.merge_patch(c.patch);
        Document parsed;
        ASSERT_EQ(parsed.parse(doc.dump()), cgltf_result_success) << c.name;
        EXPECT_EQ(parsed.load(gltfPath.c_str()), c.result) << c.name << ": " << cgltf_last_error();
        EXPECT_STRNE(cgltf_last_error(), "") << c.name;
    }
}

TEST(GltfReaderTest, BrokenGlbHeadersAreRefused) {
    std::string glb = GltfFixture::skinnedModel().glb();
    struct Case {
        const char* name;
        std::string bytes;
        cgltf_result result;
    } cases[] = {
        {"cut", glb.substr(0, glb.size() - 8), cgltf_result_data_too_short},
        {"header only", glb.substr(0, 10), cgltf_result_data_too_short},
        {"version 1", std::string("glTF\1\0\0\0", 8) + glb.substr(8), cgltf_result_legacy_gltf},
        {"first chunk not JSON", glb.substr(0, 16) + std::string("BIN\0", 4) + glb.substr(20),
         cgltf_result_unknown_format},
    };
    for (const Case& c : cases) {
        Document doc;
        EXPECT_EQ(doc.parse(c.bytes), c.result) << c.name;
    }
}

} // namespace
