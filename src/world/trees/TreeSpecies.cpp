// The list of built-in tree species.
//
// The list is grown on its first use (the first frame that draws trees, or the first physics start of a level
// with trees) and then kept: growing paints six textures and simplifies three bark meshes, which is far too slow
// for a frame but cheap once. Every seed is fixed, so growing again after a release gives the same species with
// new texture names. The oak and the birch share the broadleaf recursion and differ in six numbers; the pine has a
// growth of its own. One log line per species names its triangle, level and card counts.

#include "world/trees/Trees.h"

#include "assets/mesh/Mesh.h"
#include "core/Log.h"
#include "scene/SceneHooks.h"
#include "world/trees/TreeBuilder.h"
#include "world/trees/TreeTextures.h"

#include <algorithm>
#include <cmath>

namespace Trees {
namespace {

/// What makes a broadleaf species.
struct BroadleafRecipe {
    const char* name;
    std::uint32_t seed;
    BranchParams shape;
    float builderHeight;
    bool birchBark; ///< else the furrowed bark below
    std::uint32_t barkSeed;
    glm::vec3 barkColour;
    glm::vec3 leafColour;
    std::uint32_t leafSeed;
    float height;
    float trunkRadius;
    float translucency;
};

// clang-format off
constexpr BroadleafRecipe kOak = {"Oak", 2527162316u, {5.58f, 0.3f, 48.0f, 0.7f, 24, 0.25f}, 9.0f, false, 7,
                                  {0.34f, 0.26f, 0.19f}, {0.38f, 0.52f, 0.17f}, 11, 9.0f, 0.3f, 0.6f};
constexpr BroadleafRecipe kBirch = {"Birch", 495032366u, {6.82f, 0.17f, 34.0f, 0.6f, 22, 0.6f}, 11.0f, true, 0,
                                    {0.0f, 0.0f, 0.0f}, {0.5f, 0.64f, 0.22f}, 37, 11.0f, 0.17f, 0.65f};
// clang-format on

std::vector<Species>& speciesList() {
    static std::vector<Species> list;
    return list;
}

glm::vec3 meanCardPosition(const Builder& builder) {
    glm::vec3 sum(0.0f);
    for (const LeafCard& card : builder.leafCards) {
        sum += card.position;
    }
    return builder.leafCards.empty() ? sum : sum / float(builder.leafCards.size());
}

Species growBroadleafSpecies(const BroadleafRecipe& recipe) {
    Builder builder;
    builder.height = recipe.builderHeight;
    std::uint32_t state = recipe.seed;
    growBroadleaf(builder, state, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f), recipe.shape);
    Species species;
    species.name = recipe.name;
    species.height = recipe.height;
    species.trunkRadius = recipe.trunkRadius;
    species.translucency = recipe.translucency;
    species.bark = makeBarkMesh(builder);
    species.leaves = makeLeafMesh(builder, meanCardPosition(builder), 0.7f);
    const Pixels bark = recipe.birchBark ? paintBirchBark() : paintNoiseBark(recipe.barkSeed, recipe.barkColour);
    species.barkMaterial.albedoMap = uploadTexture(bark, false);
    species.barkMaterial.roughness = 0.9f;
    species.barkMaterial.baseColor = glm::vec4(1.0f);
    species.leafMaterial.albedoMap = paintLeafTexture(recipe.leafColour, recipe.leafSeed);
    species.leafMaterial.roughness = 0.65f;
    species.leafMaterial.baseColor = glm::vec4(1.0f);
    return species;
}

Species growPine() {
    Builder builder;
    growPineShape(builder);
    Species species;
    species.name = "Pine";
    species.bark = makeBarkMesh(builder);
    species.leaves = makeLeafMesh(builder, glm::vec3(0.0f, 4.95f, 0.0f), 0.45f);
    species.barkMaterial.albedoMap = uploadTexture(paintNoiseBark(9, glm::vec3(0.42f, 0.25f, 0.16f)), false);
    species.barkMaterial.roughness = 0.9f;
    species.leafMaterial.albedoMap = paintNeedleTexture(23);
    species.leafMaterial.roughness = 0.7f;
    species.height = 11.0f;
    species.trunkRadius = 0.24f;
    species.translucency = 0.25f;
    return species;
}

std::uint32_t firstLevelIndices(const Mesh& mesh) {
    return mesh.lods.empty() ? std::uint32_t(mesh.indices.size()) : mesh.lods[0].indexCount;
}

} // namespace

const std::vector<Species>& builtInTrees() {
    std::vector<Species>& list = speciesList();
    if (!list.empty()) {
        return list;
    }
    list.push_back(growBroadleafSpecies(kOak));
    list.push_back(growPine());
    list.push_back(growBroadleafSpecies(kBirch));
    for (const Species& species : list) {
        Log::print(0, "LogAsset", "Grew tree %s: bark %u tris (%zu LODs), %u leaf cards", species.name.c_str(),
                   firstLevelIndices(*species.bark) / 3, species.bark->lods.size(),
                   firstLevelIndices(*species.leaves) / 6);
    }
    return list;
}

std::uint32_t indexOf(const std::string& name) {
    const std::vector<Species>& list = builtInTrees();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) {
            return std::uint32_t(i);
        }
    }
    return 4294967295u;
}

int lodFor(float distance, float scale, float lodScale) {
    const float ratio = distance / std::max(0.1f, scale * lodScale);
    if (ratio < 28.0f) {
        return 0;
    }
    return ratio < 65.0f ? 1 : 2;
}

void releaseAll() {
    speciesList().clear();
    releaseTextures();
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.releaseTrees = releaseAll;
}

} // namespace Trees
