#pragma once
/// Small geometric services around the fighter's hands and the glider: the frame of a non-weapon item in a
/// posed hand, the model's unit scale, where a glider model's bar is, and how high above the fighter the glider
/// hangs so that the arms reach its bar. Pure functions of their arguments; any thread.

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

class ModelAsset;

namespace tavrok {

struct FighterSkeleton;

/// A glider model's bar: x = centre along the model's x, y = bar height (lowest vertex + 0.02), z = mean depth
/// of the bar's vertices, w = half the bar's width. Model units. Default (0, 0, 0, 0.5).
using GliderGrip = glm::vec4;

/// 1 / the model's fit scale, or 1 when that is at most 1e-6: metres into model units.
float invScale(const ModelAsset& model);
/// The item frame in a hand (model space); the identity unless the skeleton is valid and the side's hand exists.
glm::mat4 itemHoldFrame(const ModelAsset& model, const FighterSkeleton& skeleton, const glm::mat4& handMatrix,
                        int side, float angle, float offset);
/// The lowest 6 cm of the model's rest-pose mesh vertices are its bar.
GliderGrip measureGliderGrip(const ModelAsset& model);
/// Metres above the feet at which the glider bar hangs so the arms reach it at 92 % extension; 1.75 for a
/// skeleton that is not valid.
float gliderHangHeight(const ModelAsset& model, const FighterSkeleton& skeleton, float gripHalfWidth,
                       float gripDepth);

} // namespace tavrok
