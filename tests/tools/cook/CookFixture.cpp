#include "CookFixture.h"

#include "files/media/Picture.h"

#include <map>
#include <vector>

namespace CookFixture {

namespace fs = std::filesystem;

void writePicture(const fs::path& path, int width, int height, int seed) {
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = static_cast<unsigned char>(x * 4 + seed * 31);
            p[1] = static_cast<unsigned char>(y * 4 + seed * 17);
            p[2] = static_cast<unsigned char>((x ^ y) * 8 + seed);
            p[3] = 255;
        }
    fs::create_directories(path.parent_path());
    Picture::writePng(path.string(), width, height, 4, pixels.data(), false);
}

fs::path gltfSamples() {
    const fs::path folder = "/usr/share/assimp/models/glTF2";
    std::error_code error;
    return fs::is_directory(folder / "BoxTextured-glTF", error) ? folder : fs::path();
}

bool writeProject(const fs::path& root) {
    using TestSupport::writeFile;
    writeFile(root / "Demo.kelmorproject", R"({"FileVersion":1,"Name":"Demo","Settings":{"cook":{}}})");
    writePicture(root / "Content/Textures/rock.png", 64, 64, 1);
    writePicture(root / "Content/Textures/rock_n.png", 64, 64, 2);
    writePicture(root / "Content/Textures/rock_orm.png", 32, 32, 3);
    writePicture(root / "Content/Textures/wall_n.png", 32, 32, 4);
    writePicture(root / "Content/Textures/grass.png", 16, 16, 5);
    writePicture(root / "Content/Textures/leaf.png", 16, 16, 6);
    writePicture(root / "Content/UI/button.png", 16, 16, 7);
    writePicture(root / "Content/Textures/logo.png", 16, 16, 8);
    writeFile(root / "Content/Materials/rock.kmat",
              R"({"albedo":"Textures/rock.png","normalMap":"Textures/rock_n.png","ormMap":"Textures/rock_orm.png",
                  "grass":{"texture":"Textures/grass.png","sampler":"Linear"},
                  "leaf":{"baseColor":"Textures/leaf.png","masked":true}})");
    writeFile(root / "Content/Menus/main.kui", R"({"background":"Textures/logo.png"})");
    writeFile(root / "Content/Levels/Demo.klevel",
              R"({"name":"Demo","actors":[{"mesh":"Models/crate.glb","pos":[1.5,-2,3e10]},{"text":"caf\u00e9"}],
                  "partitioned":true})");
    writeFile(root / "Content/Levels/Demo.cells/0_0.json", R"({"cell":[0,0],"actors":[]})");
    writeFile(root / "Content/Prefabs/Crate.kprefab", R"({"root":{"name":"Crate","children":[]}})");
    writeFile(root / "Scripts/game.lua", "local t = 'Textures/rock.png'\nreturn function() return t end\n");
    writeFile(root / "Scripts/empty.lua", "");
    writeFile(root / "Scripts/editor/tool.lua", "this is not lua");
    writeFile(root / "Saved/ignored.png", "not walked");
    writeFile(root / "Content/Levels/Demo.klevel.saving", "{");
    writeFile(root / "notes.txt", "left alone");

    const fs::path samples = gltfSamples();
    if (samples.empty())
        return false;
    std::error_code error;
    fs::create_directories(root / "Content/Models/Box", error);
    fs::copy(samples / "BoxTextured-glTF", root / "Content/Models/Box", fs::copy_options::recursive, error);
    if (!error)
        fs::copy_file(samples / "BoxTextured-glTF-Binary/BoxTextured.glb", root / "Content/Models/BoxBinary.glb",
                      error);
    return !error;
}

std::map<std::string, std::string> readTree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            tree[it->path().lexically_relative(folder).generic_string()] = TestSupport::readFile(it->path());
    return tree;
}

} // namespace CookFixture
