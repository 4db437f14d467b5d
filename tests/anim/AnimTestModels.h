#pragma once
// Models built in code for the animation tests: a 3-bone chain with clips
// whose samples are easy to compute by hand, a humanoid leg rig, and a
// 65-bone skeleton.

#include "assets/model/Model.h"

#include <memory>
#include <string>
#include <vector>

class Animator;

namespace AnimTest {

/// Where a node sits in the animator's last pose (the translation of its model-space matrix).
glm::vec3 at(const Animator& animator, int node);

ModelNode node(const std::string& name, int parent, glm::vec3 translation = glm::vec3(0.0f));
AnimChannel channel(int node, uint32_t path, std::vector<float> times, std::vector<glm::vec4> values);
/// Links children and roots from the parent indices.
void link(ModelAsset& model);

/// "Root" -> "Mid" (0, 1, 0) -> "Tip" (0, 1, 0); clips:
///  0 "Slide" 1 s: Root x 0 -> 1;  1 "Idle" 2 s: Mid y 1 -> 2;
///  2 "Walk" 1 s: Root z 0 -> 2;   3 "Run" 0.5 s: Root z 0 -> 4;
///  4 "Turn" 1 s: Mid rotation about z 0 -> 90 degrees.
std::shared_ptr<ModelAsset> threeBones();

/// A humanoid: every bone of the humanoid body table plus "LowerBack" and
/// "Neck1", legs straight down from the hips at height 1, knees slightly
/// forward. One skin over every node.
std::shared_ptr<ModelAsset> humanoid();

/// humanoid(), its object allocated apart from its reference count: freed
/// as soon as the last strong reference goes, whatever weak references
/// remain, so a later model may be allocated at its address.
std::shared_ptr<ModelAsset> humanoidApart();
/// A humanoidApart() allocated at `address` (a freed model's) when a few
/// tries get it there; sanitizer builds never reuse an address, so callers
/// must not rely on it.
std::shared_ptr<ModelAsset> humanoidAt(const ModelAsset* address);

/// 65 nodes: a spine of 5 and 6 chains of 10, with clips "Idle", "Walk",
/// "Run" that rotate and move every node.
std::shared_ptr<ModelAsset> sixtyFiveBones();

} // namespace AnimTest
