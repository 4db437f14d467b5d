// Every model of the generated folder loads through the engine's glTF loader and through tinygltf.

#include "GameFolderFixture.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/GltfImport.h"
#include "assets/model/Model.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

TEST_F(GameFolderTest, EveryModelLoads) {
    int models = 0;
    for (const auto& [path, hash] : GameFolder::hashList(folder())) {
        if (path.size() < 4 || path.substr(path.size() - 4) != ".glb")
            continue;
        ++models;
        std::string file = (folder() / path).string();
        std::vector<GltfImport::CapturedTexture> capture;
        GltfImport::setTextureCapture(&capture);
        ModelAsset model;
        bool loaded = model.loadGltf(file, 0);
        GltfImport::setTextureCapture(nullptr);
        EXPECT_TRUE(loaded) << path;
        EXPECT_TRUE(model.triangleCount > 0 || !model.clips.empty()) << path;

        tinygltf::TinyGLTF reader;
        tinygltf::Model peer;
        std::string error, warning;
        EXPECT_TRUE(reader.LoadBinaryFromFile(&peer, &error, &warning, file)) << path << ": " << error;
        EXPECT_EQ(peer.nodes.size(), model.nodes.size()) << path;
    }
    EXPECT_GT(models, 20);
}
