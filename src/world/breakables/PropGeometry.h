#pragma once
/// Geometry of breakable props: the world matrix of one instance of an instanced mesh, and how far a point lies
/// from the triangles of a part model (to find the piece nearest to a hit). Pure functions, any thread.

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Breakables {

struct Part;

/// The actor matrix times the translation by `position`, times `rotation`, times the scale by `scale`.
glm::mat4 instanceMatrix(const glm::mat4& actorMatrix, const glm::vec3& position, const glm::quat& rotation,
                         const glm::vec3& scale);

/// The distance in model units from `point` (model space) to the nearest of the part's triangles; 1e15 for a
/// part without a triangle.
float distanceToTriangles(const Part& part, const glm::vec3& point);

} // namespace Breakables
