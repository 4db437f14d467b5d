// The fuzz build has no GL loader. The cooked-model reader links to a few members that touch GL but calls none of
// them when asked for no GL objects; these stand in for them here. The import normalisation is plain arithmetic the
// fuzz target does not need.

#include "assets/mesh/Mesh.h"
#include "assets/model/CookedModel.h"
#include "assets/model/Model.h"

Mesh::~Mesh() = default;
void Mesh::upload() {}
ModelAsset::~ModelAsset() = default;
void ModelAsset::normalizeImport(float) {}

namespace Cook {
uint32_t createModelPicture(const uint8_t*, size_t, uint32_t, uint32_t, bool) {
    return 0;
}
} // namespace Cook
