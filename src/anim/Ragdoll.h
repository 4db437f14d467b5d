#pragma once
/// Automatic ragdolls: physics assets made from a model alone, and the one
/// place callers get the physics asset of a model (`physicsAssetFor`): the
/// file named by a path when it loads, otherwise an asset made once per
/// model object and shared read-only.
///
/// Two generators exist: the fixed 11-body humanoid ragdoll for models with
/// the standard humanoid bone names, and a generator that derives bodies,
/// masses, joints and no-collide pairs from the bone geometry of any model.
/// The generators are pure functions (any thread); `physicsAssetFor` and its
/// cache belong to the main thread.

#include "anim/PhysicsAssets.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>

class ModelAsset;

namespace Anim {

/// Settings of the geometric generator. Lengths are fractions of the size
/// scale S: the model's height measured against a 1.8 m person.
struct RagdollOptions {
    float minLength = 0.06f; ///< a bone shorter than minLength x S gets no body (heads excepted)
    float density = 1000.0f; ///< kilograms per cubic metre; every body weighs at least 0.3 kg
    float totalMass = 0.0f; ///< kilograms; above 0 the masses are scaled to add up to it
    bool skipHelperBones = true; ///< leave out twist, IK, control, socket and end bones
};

/// The body part a bone name describes, from its side-free lower-case stem.
BodyPart boneBodyPart(const std::string& name);

/// The 11-body "Humanoid" ragdoll of a model with every bone of the
/// humanoid table (absolute sizes); an asset without bodies otherwise.
PhysicsAsset humanoidPhysicsAsset(const ModelAsset& model);
/// Bodies, masses, joints and no-collide pairs from the rest pose of any
/// model, sized by its height.
PhysicsAsset generatePhysicsAsset(const ModelAsset& model, const RagdollOptions& options = RagdollOptions());

/// The asset of the file at `path` when it loads, else the model's
/// automatic asset (the humanoid one, or a generated one), made once per
/// model object and held with a weak reference to the model; null only when
/// no file loads and the model is null. Main thread.
std::shared_ptr<const PhysicsAsset> physicsAssetFor(const std::shared_ptr<const ModelAsset>& model,
                                                    const std::string& path);
/// Forgets the automatic assets (clearPhysicsAssetCaches calls it). Main thread.
void clearAutomaticPhysicsAssets();

/// Shortest distance between the segments a0-a1 and b0-b1; a segment of
/// squared length at most 1e-9 counts as a point.
float segmentDistance(const glm::vec3& a0, const glm::vec3& a1, const glm::vec3& b0, const glm::vec3& b1);

} // namespace Anim
