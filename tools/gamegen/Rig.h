#pragma once
/// A skeleton for the generator's animated models (pets, the mannequin's cousins, the bus's balloon): bones as
/// nodes after the mesh node of a `MeshBuilder`, parts bound rigidly to one bone each, and clips made of sine
/// motions sampled at 30 keys a second. A looping motion makes whole cycles over its clip, so the last key is
/// the first. Model space: metres, y up, facing +z.

#include "gamegen/MeshBuilder.h"

#include <string>
#include <vector>

namespace GameGen {

class Rig {
public:
    /// A rotation of `bone` about `axis`: base + amplitude * sin(2 pi (cycles * t + phase)) degrees, t = 0..1.
    struct Wave {
        int bone;
        glm::vec3 axis;
        float base;
        float amplitude;
        float cycles = 1.0f;
        float phase = 0.0f;
    };

    explicit Rig(MeshBuilder& builder) : b_(builder) {}

    /// A bone `offset` metres from its parent (-1: a root bone); its skin joint index. Parts added to the
    /// builder after this call are bound to it until the next call or `bind`.
    int bone(const std::string& name, int parent, const glm::vec3& offset);
    void bind(int bone) { b_.bindTo(bone); }
    /// The rest position of a bone in model space.
    glm::vec3 at(int bone) const { return global_[size_t(bone)]; }

    /// A clip of `seconds`; `bob` moves the first root bone up and down by that many metres twice per clip.
    void clip(const std::string& name, float seconds, const std::vector<Wave>& waves, float bob = 0.0f);
    /// Adds the skin (the mesh node gets it) and stops binding; call once, after every part.
    void finish();

private:
    MeshBuilder& b_;
    std::vector<int> parents_;
    std::vector<glm::vec3> offsets_;
    std::vector<glm::vec3> global_;
};

} // namespace GameGen
