// Cooked models on the card: the GL texture of an embedded picture, and the glTF loader's first stop.
//
// The reader itself (CookedModel.cpp) makes no GL call of its own; what needs the GL context is here, so that the
// reader also runs where no GL exists (the cook's read-back, the fuzz target).

#include "assets/model/CookedModel.h"

#include "core/Log.h"
#include "assets/model/Model.h"
#include "assets/texture/CookedTexture.h"
#include "files/cook/CookedContent.h"
#include "files/cook/TextureFile.h"
#include "files/pak/Pak.h"

#include <glad/gl.h>

namespace Cook {

uint32_t createModelPicture(const uint8_t* bytes, size_t length, uint32_t wrapS, uint32_t wrapT, bool nearest) {
    CookedTexture texture;
    if (!readCookedTexture(bytes, length, texture))
        return 0;
    const uint32_t name = createCookedGLTexture(texture, texture.srgb, texture.masked);
    if (name == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrapT));
    if (nearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    }
    return name;
}

bool loadCookedModel(ModelAsset& model, const std::string& gltfPath, float fitHeight) {
    if (!cookedContentEnabled())
        return false;
    const std::string cooked = cookedPathFor(gltfPath, ".kmesh");
    if (cooked.empty())
        return false;
    std::string bytes;
    if (!Pak::readFile(cooked, bytes))
        return false;
    ModelAsset loaded;
    loaded.name = model.name;
    loaded.path = model.path;
    std::string error;
    if (!readCookedModel(bytes, loaded, fitHeight, true, &error)) {
        Log::print(1, "LogAsset", "Cooked model %s: %s (the glTF is read instead)", cooked.c_str(), error.c_str());
        loaded.releaseTextures();
        return false;
    }
    model.releaseTextures();
    model.name = std::move(loaded.name);
    model.path = std::move(loaded.path);
    model.nodes = std::move(loaded.nodes);
    model.roots = std::move(loaded.roots);
    model.meshes = std::move(loaded.meshes);
    model.skins = std::move(loaded.skins);
    model.clips = std::move(loaded.clips);
    model.materials = std::move(loaded.materials);
    model.textures = std::move(loaded.textures);
    loaded.textures.clear();
    model.morphTargetNames = std::move(loaded.morphTargetNames);
    model.boundsMin = loaded.boundsMin;
    model.boundsMax = loaded.boundsMax;
    model.rootTransform = loaded.rootTransform;
    model.scale = loaded.scale;
    model.keepOrigin = loaded.keepOrigin;
    model.triangleCount = loaded.triangleCount;
    Log::print(0, "LogAsset", "Loaded %s (cooked): %zu nodes, %zu meshes, %zu clips, %u tris, scale %.4f",
               model.path.c_str(), model.nodes.size(), model.meshes.size(), model.clips.size(), model.triangleCount,
               double(model.scale));
    return true;
}

} // namespace Cook
