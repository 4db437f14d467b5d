#pragma once
/// Spline curves and the landscape queries of world generation. A `WorldGen::SplineComponent`'s curve is the
/// uniform Catmull-Rom cubic through its points (mirrored end points on an open spline, wrapped ones on a closed
/// spline of more than two points), sampled into world points about a step apart. The generators read landscapes
/// through `gatherLandscapes` and `sampleLandscapes`, measure distances to a sampled curve with
/// `nearestOnPolyline`, and paint with `raiseLayerWeight`. Pure functions except where a scene is taken; main
/// thread with it.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

class Scene;
struct LandscapeComponent;

namespace WorldGen {

struct SplineComponent;

/// The most points one `splinePoints` call returns before its closing point.
constexpr std::size_t kMostSplineSamples = 1048576;

/// The control point at index i (which may lie one before the first or one past the last).
glm::vec3 controlPoint(const std::vector<glm::vec3>& points, bool closed, int i);
/// The curve's point at parameter t in the actor's space; (0, 0, 0) without points.
glm::vec3 splinePointAt(const SplineComponent& spline, bool closed, float t);
/// 0 with fewer than two points; n for a closed spline of n > 2 points; n − 1 otherwise.
int segmentCount(const std::vector<glm::vec3>& points, bool closed);
/// World points along the whole curve about `step` metres apart (at least 0.05), through `matrix`. A segment whose
/// measured length is not a finite number gives one sample; the samples stop at `kMostSplineSamples`, then the
/// curve's end is appended.
std::vector<glm::vec3> splinePoints(const SplineComponent& spline, const glm::mat4& matrix, float step);
/// Whether q lies inside the closed outline of the points (x and z only, even-odd rule).
bool insideXZ(const std::vector<glm::vec3>& points, const glm::vec3& q);

/// A landscape and where it stands, for one generator run.
struct PlacedLandscape {
    LandscapeComponent* landscape = nullptr; ///< valid while no landscape is added to or removed from the scene
    glm::vec3 position{0.0f};
};

/// The nearest point of a polyline, measured horizontally.
struct PolylineHit {
    float distance = 1.0e30f; ///< metres
    glm::vec3 point{0.0f};
    glm::vec3 tangent{1.0f, 0.0f, 0.0f}; ///< unit direction of the segment holding `point`
    float along = 0.0f; ///< horizontal length from the first point to `point`
};

/// Every actor with a transform and a landscape with heights, in the scene's iteration order.
std::vector<PlacedLandscape> gatherLandscapes(Scene& scene);
/// Height and normal at world (x, z) from the first landscape covering it outside a hole; false when none.
bool sampleLandscapes(const std::vector<PlacedLandscape>& landscapes, float x, float z, float& height,
                      glm::vec3& normal, const PlacedLandscape** which = nullptr, float* dx = nullptr,
                      float* dz = nullptr);
PolylineHit nearestOnPolyline(const std::vector<glm::vec3>& points, const glm::vec3& query);

/// The box of a list of points and their mean height.
struct PointBounds {
    glm::vec3 low{0.0f};
    glm::vec3 high{0.0f};
    float meanY = 0.0f;
};
/// Bounds of a non-empty list.
PointBounds boundsOf(const std::vector<glm::vec3>& points);

/// The sample rectangle of a landscape under the horizontal box [x0, x1] x [z0, z1]: false when it is empty.
bool samplesUnder(const PlacedLandscape& placed, float x0, float z0, float x1, float z1, int& c0, int& r0, int& c1,
                  int& r1);
/// The world position (y 0) of sample (column, row).
glm::vec3 samplePoint(const PlacedLandscape& placed, int column, int row);
/// t² (3 − 2t).
float smoothStep(float t);
/// The generators' falloff: 1 within `core`, then 1 − smooth step over `blend`; negative when left alone.
float bandFactor(float distance, float core, float blend);

} // namespace WorldGen

namespace Landscape {

/// Raises a landscape's changes count and flags the chunks over the sample rectangle grown by one (or resizes the
/// chunk list when it does not fit).
void markChunksDirty(LandscapeComponent& landscape, int c0, int r0, int c1, int r1);
/// Raises paint layer k (0..3) at sample (column, row) to weight w, the other three sharing the rest in their
/// proportions; false when the weights are missing or the layer already carries w.
bool raiseLayerWeight(LandscapeComponent& landscape, int column, int row, int layer, float w);

} // namespace Landscape
