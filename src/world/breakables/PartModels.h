#pragma once
/// Part models: one model turned into several smaller models at run time, each whole connected piece kept whole.
///
/// The plane cut (`cutModel`) divides a model into the pieces below and above an axis-aligned plane (the openable
/// boxes show body and lid); the split (`splitModel`) cuts a model into things of their own and grid cells (the
/// breakable props' pieces). Both list the model's triangles in model space, group them into connected pieces on a
/// 2 mm weld grid, build a model per part and cache it in the scene's model cache under the part's name, so any
/// actor shows a part by naming it.
///
/// Results are kept per key in `partCache` for the whole run, also when empty; a returned list stays valid, at the
/// same address, until the program ends. Main thread only: building a part model uploads its meshes.

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ModelAsset;

namespace Breakables {

/// One triangle of a model.
struct Triangle {
    int32_t mesh = 0; ///< index into the model's meshes
    int32_t primitive = 0; ///< index into that mesh's parts
    uint32_t index[3] = {0, 0, 0}; ///< into the primitive's vertex list
    glm::vec3 corner[3]{}; ///< positions in model space (rest pose, node matrices applied)
};

/// A working group of triangles with its box.
struct Group {
    std::vector<Triangle> triangles;
    glm::vec3 min{1e30f};
    glm::vec3 max{-1e30f};
    bool own = false; ///< one whole connected piece small enough to stay whole

    /// Appends a triangle and grows the box by its corners.
    void add(const Triangle& triangle);
    /// Takes every triangle of `other` and grows by its box; `other` is left empty (box and flag unchanged).
    void merge(Group& other);
    /// Product of the box's sides, each counted as at least 0.02 (cubic metres).
    float volume() const;
};

/// One result part; its model is cached under `name`.
struct Part {
    std::string name;
    glm::vec3 min{1e30f}; ///< box of the part's corners in model space
    glm::vec3 max{-1e30f};
    uint32_t triangleCount = 0;
    std::vector<std::array<glm::vec3, 3>> triangles; ///< corners, in the order the part model stores them
};

/// Results by key: the model name followed by the operation's parameters.
std::map<std::string, std::vector<Part>>& partCache();

/// Lists the triangles of every mesh placed by one node, in rising mesh and primitive order. False (nothing
/// listed) when some mesh is placed by two nodes.
bool modelTriangles(const ModelAsset& model, std::vector<Triangle>& out);

/// One piece id per triangle: triangles sharing an edge of welded corners (2 mm grid anchored at `boundsMin`)
/// share an id, which is the index of one of the piece's triangles.
std::vector<uint32_t> connectedPieces(const std::vector<Triangle>& triangles, const glm::vec3& boundsMin);

/// Builds the part model of a group (sorting the group by mesh and primitive) and caches it under `partName`.
Part buildPart(const ModelAsset& source, const std::string& partName, const std::string& suffix, Group& group);

/// The model cut at `coordinate` on `axis` (0 x, 1 y, 2 z): empty or exactly two parts, below then above, named
/// the model name followed by "#below" and "#above".
const std::vector<Part>& cutModel(const std::string& name, uint32_t axis, float coordinate);

/// The model split into things of their own and cells of `cell` metres with at least `minTriangles` triangles per
/// piece: empty or 2 to 160 parts named the model name followed by "#piece" and the number.
const std::vector<Part>& splitModel(const std::string& name, const glm::vec3& cell, uint32_t minTriangles);

/// How `findMergeTarget` chooses.
enum class MergeMode { Touching, Nearest };

/// Index in `groups` of the group that should absorb `g`, or -1. `threshold` is the crumb size of the split.
int32_t findMergeTarget(const std::vector<Group>& groups, float threshold, const Group& g, MergeMode mode);

} // namespace Breakables
