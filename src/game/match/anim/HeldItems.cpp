// What a fighter holds in its right hand, and its glider.
//
// Every animated frame after the pose is made, the held model is chosen (the schematic book while building or
// editing, else the selected weapon, the selected item, or the pickaxe), shown on the fighter's "Held" entity and
// placed in the posed hand: a weapon by the frame the weapon pose aimed it with, other things by the hand's grip
// frame. Without hand frames or close-up posing a weapon follows the aim and a tool swings about the hand. The
// held and glider meshes are drawn with the matrix written here (times the inverse of their model's fit, which the
// renderer applies again), in their model's rest pose. The schematic book has no file: it is built once per
// process from coloured boxes and published in the scene's model cache under its name.

#include "game/match/Match.h"

#include "anim/Animator.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "game/poses/FighterClips.h"
#include "game/poses/HoldFrames.h"
#include "game/poses/PoseRig.h"
#include "game/poses/WeaponPose.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <memory>

namespace tavrok {

namespace {

const char* const kBookPath = "Tavrok/SchematicBook";

std::shared_ptr<ModelAsset> buildSchematicBook() {
    auto book = std::make_shared<ModelAsset>();
    book->name = kBookPath;
    book->path = kBookPath;
    ModelNode node;
    node.name = "Book";
    node.mesh = 0;
    book->nodes.push_back(node);
    book->roots = {0};
    book->meshes.resize(1);
    book->meshes[0].name = "Book";
    book->boundsMin = glm::vec3(1e9f);
    book->boundsMax = glm::vec3(-1e9f);
    book->rootTransform = glm::mat4(1.0f);
    book->scale = 1.0f;
    appendBoxMesh(*book, {0.06f, 0.36f, 0.92f, 1.0f}, 0.55f,
                  {{{-0.05f, -0.11f, -0.02f}, {0.19f, 0.21f, -0.014f}},
                   {{-0.05f, -0.11f, 0.014f}, {0.19f, 0.21f, 0.02f}},
                   {{-0.05f, -0.11f, -0.02f}, {-0.042f, 0.21f, 0.02f}}});
    appendBoxMesh(*book, {0.95f, 0.95f, 0.92f, 1.0f}, 0.8f, {{{-0.042f, -0.102f, -0.014f}, {0.184f, 0.202f, 0.014f}}});
    std::vector<std::pair<glm::vec3, glm::vec3>> lines;
    for (float z0 : {-0.021f, 0.0195f})
        for (int i = 0; i < 4; ++i) {
            const float u = 0.18f * float(i) / 3.0f - 0.02f, w = 0.24f * float(i) / 3.0f - 0.07f;
            lines.push_back({{u - 0.0025f, -0.07f, z0}, {u + 0.0025f, 0.17f, z0 + 0.0015f}});
            lines.push_back({{-0.02f, w - 0.0025f, z0}, {0.16f, w + 0.0025f, z0 + 0.0015f}});
        }
    appendBoxMesh(*book, {0.75f, 0.9f, 1.0f, 1.0f}, 0.5f, lines);
    return book;
}

/// The book model, built on first need and (again after a release of the model cache) published in the scene's
/// model cache before a held mesh loads it.
void publishSchematicBook() {
    static std::shared_ptr<ModelAsset> book;
    if (book == nullptr)
        book = buildSchematicBook();
    Scene::cacheModel(kBookPath, book);
}

float itemHoldScale(const std::string& id) {
    if (id == "medkit")
        return 1.0f;
    if (id == "bandages")
        return 1.6f;
    if (id == "grenade")
        return 1.4f;
    return 1.5f;
}

/// The model the fighter holds now; empty path when nothing.
struct HeldChoice {
    std::string path; ///< full path (the book: its cache name)
    std::string relative; ///< before the asset root
    const WeaponDef* weapon = nullptr;
    float scale = 1.0f;
    bool pickaxe = false;
};

HeldChoice chooseHeldModel(const Fighter& f, const Catalog* catalog) {
    HeldChoice c;
    if (f.state != StateOnFoot || f.zipline >= 0 || f.car >= 0 || f.emote >= 0)
        return c;
    if (f.building != 0 || f.editing != 0) {
        c.path = c.relative = kBookPath;
        return c;
    }
    const ItemSlot* slot = f.selectedSlot >= 0 && f.selectedSlot < 5 ? &f.slots[f.selectedSlot] : nullptr;
    bool byPickaxeRule = false;
    if (slot != nullptr && slot->kind == 1 && catalog != nullptr && catalog->findWeapon(slot->id) != nullptr) {
        c.weapon = catalog->findWeapon(slot->id);
        c.relative = c.weapon->model;
    } else if (slot != nullptr && slot->kind == 2) {
        const ItemDef* item = catalog != nullptr ? catalog->findItem(slot->id) : nullptr;
        if (item == nullptr)
            return c;
        c.relative = item->model;
        c.scale = itemHoldScale(item->id);
        byPickaxeRule = item->id == "medkit";
    } else {
        c.relative = "tavrok/weapons/" + f.pickaxe + ".glb";
        byPickaxeRule = true;
    }
    if (c.relative.empty()) {
        c.weapon = nullptr;
        return c;
    }
    c.pickaxe = byPickaxeRule && c.relative.size() > 19 && c.relative.rfind("tavrok/weapons/pick_", 0) == 0;
    c.path = Scene::assetRoot() + "/" + c.relative;
    return c;
}

SkeletalMeshComponent* heldMeshOf(Scene& scene, entt::entity entity) {
    if (entity == kNoEntity || !scene.registry.valid(entity))
        return nullptr;
    return scene.registry.try_get<SkeletalMeshComponent>(entity);
}

glm::mat4 yawMatrix(float radians) { return glm::mat4(quatToMat3(rotY(radians))); }

void placeGliderModel(Scene& scene, const Fighter& f) {
    SkeletalMeshComponent* glider = heldMeshOf(scene, f.gliderEntity);
    if (glider == nullptr)
        return;
    glider->visible = f.state == StateGlide;
    if (f.state != StateGlide || glider->animator == nullptr || glider->animator->model == nullptr)
        return;
    const ModelAsset& model = *glider->animator->model;
    const GliderGrip& g = gliderGripFor(model);
    glider->modelMatrix = glm::translate(glm::mat4(1.0f), f.position + glm::vec3(0.0f, f.gliderHeight, 0.0f)) *
                          yawMatrix(glm::radians(f.bodyYaw)) * glm::mat4(quatToMat3(rotZ(f.bank))) *
                          glm::translate(glm::mat4(1.0f), {-g.x, -g.y, f.gliderGripDepth - g.z}) *
                          glm::inverse(model.rootTransform);
}

} // namespace

void appendBoxMesh(ModelAsset& model, const glm::vec4& colour, float roughness,
                   const std::vector<std::pair<glm::vec3, glm::vec3>>& boxes) {
    auto mesh = std::make_shared<Mesh>();
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const glm::vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& [lo, hi] : boxes) {
        const glm::vec3 c = (lo + hi) * 0.5f, h = (hi - lo) * 0.5f;
        for (const glm::vec3& n : normals) {
            const glm::vec3 a = std::fabs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
            const glm::vec3 t = glm::cross(n, a);
            const uint32_t base = uint32_t(mesh->vertices.size());
            for (int k = 0; k < 4; ++k) {
                MeshVertex v;
                v.position = c + h * (n + corners[k].x * a + corners[k].y * t);
                v.normal = n;
                v.uv = uvs[k];
                mesh->vertices.push_back(v);
            }
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                mesh->indices.push_back(base + i);
        }
        model.boundsMin = glm::min(model.boundsMin, lo);
        model.boundsMax = glm::max(model.boundsMax, hi);
        model.triangleCount += 12;
    }
    mesh->lods.push_back({0, uint32_t(mesh->indices.size()), 0.0f});
    mesh->updateBounds();
    mesh->upload();
    Material material;
    material.baseColor = colour;
    material.metallic = 0.0f;
    material.roughness = roughness;
    model.materials.push_back(material);
    if (model.meshes.empty())
        model.meshes.resize(1);
    model.meshes[0].parts.push_back({mesh, int32_t(model.materials.size()) - 1});
}

void Match::updateHeldItem(Fighter& f) { placeHeldItems(f); }

void Match::placeHeldItems(Fighter& f) {
    if (scene == nullptr)
        return;
    const HeldChoice choice = chooseHeldModel(f, catalog);
    SkeletalMeshComponent* body = heldMeshOf(*scene, f.modelEntity);
    if (choice.path.empty() || body == nullptr) {
        if (SkeletalMeshComponent* held = heldMeshOf(*scene, f.heldEntity))
            held->visible = false;
        placeGliderModel(*scene, f);
        return;
    }
    if (f.heldEntity == kNoEntity || !scene->registry.valid(f.heldEntity)) {
        f.heldEntity = scene->createEntity("Held");
        SkeletalMeshComponent& mesh = scene->registry.emplace<SkeletalMeshComponent>(f.heldEntity);
        mesh.externallyAnimated = true;
        mesh.useModelMatrix = true;
    }
    SkeletalMeshComponent& held = scene->registry.get_or_emplace<SkeletalMeshComponent>(f.heldEntity);
    body = heldMeshOf(*scene, f.modelEntity); // the emplace above may have moved the storage
    if (held.model != choice.path) {
        if (choice.path == kBookPath)
            publishSchematicBook();
        held.model = choice.path;
        held.animator.reset();
        Scene::ensureAnimator(held);
        if (held.animator != nullptr && held.animator->model != nullptr)
            held.animator->setPose(held.animator->model->restPose());
    }
    held.visible = body->visible;

    if (choice.weapon != nullptr) {
        held.pattern = MeshPattern{};
        held.pattern.kind = MeshPattern::Kind(f.wrap.pattern);
        held.pattern.a = f.wrap.colourA;
        held.pattern.b = f.wrap.colourB;
        held.pattern.c = f.wrap.colourC;
        if (f.wrap.pattern != 0 && held.animator != nullptr && held.animator->model != nullptr)
            held.pattern.scale = glm::length(glm::vec3((held.modelMatrix * held.animator->model->rootTransform)[0]));
    } else {
        held.pattern = MeshPattern{};
    }
    if (held.animator == nullptr || held.animator->model == nullptr) {
        placeGliderModel(*scene, f);
        return;
    }
    const ModelAsset& heldModel = *held.animator->model;

    const TransformComponent* transform = scene->registry.try_get<TransformComponent>(f.modelEntity);
    const ModelAsset* bodyModel = body->animator != nullptr ? body->animator->model.get() : nullptr;
    const glm::mat4 bodyMatrix = (transform != nullptr ? transform->matrix() : glm::mat4(1.0f)) *
                                 (bodyModel != nullptr ? bodyModel->rootTransform : glm::mat4(1.0f));
    int32_t hand = -1;
    const FighterSkeleton* skeleton = nullptr;
    if (bodyModel != nullptr) {
        hand = fighterClipsFor(*bodyModel).handR;
        skeleton = &fighterSkeletonFor(*bodyModel);
        if (size_t(hand) >= body->animator->boneMatrices.size())
            hand = -1;
    }
    const glm::mat4 handMatrix = hand >= 0 ? body->animator->boneMatrices[size_t(hand)] : glm::mat4(1.0f);
    const glm::vec3 handPoint =
        hand >= 0 ? glm::vec3(bodyMatrix * handMatrix[3]) : f.position + glm::vec3(0.0f, 1.2f, 0.0f);
    const glm::mat4 unfit = glm::inverse(heldModel.rootTransform);
    const glm::mat4 bodyScale = glm::scale(glm::mat4(1.0f), glm::vec3(bodyModel != nullptr ? invScale(*bodyModel) : 1.0f));
    const glm::mat4 itemScale = glm::scale(glm::mat4(1.0f), glm::vec3(choice.scale));
    const bool frames = skeleton != nullptr && skeleton->valid && skeleton->handsValid && hand >= 0;
    const glm::vec3 grip = choice.weapon != nullptr ? choice.weapon->gripOffset : glm::vec3(0.0f);

    if (frames && choice.weapon != nullptr && f.handPosed != 0) {
        const glm::mat4 quarter(glm::vec4(0, 0, 1, 0), glm::vec4(0, 1, 0, 0), glm::vec4(-1, 0, 0, 0),
                                glm::vec4(0, 0, 0, 1));
        held.modelMatrix = bodyMatrix * weaponHoldFrame(*skeleton, handMatrix) * bodyScale * quarter *
                           glm::translate(glm::mat4(1.0f), -grip) * unfit;
    } else if (frames && choice.weapon == nullptr) {
        const glm::mat4 frame = choice.pickaxe ? itemHoldFrame(*bodyModel, *skeleton, handMatrix, 1, 0.9599311f, 0.0f)
                                               : itemHoldFrame(*bodyModel, *skeleton, handMatrix, 1, 0.0f, 0.015f);
        held.modelMatrix = bodyMatrix * frame * bodyScale * itemScale * unfit;
    } else if (choice.weapon != nullptr) {
        const float yaw = glm::radians(f.yaw), pitch = glm::radians(f.pitch);
        const glm::vec3 forward(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
        const glm::vec3 right = glm::normalize(glm::cross(forward, glm::vec3(0, 1, 0)));
        const glm::vec3 up = glm::cross(right, forward);
        glm::mat4 aim(glm::vec4(forward, 0), glm::vec4(up, 0), glm::vec4(right, 0), glm::vec4(0, 0, 0, 1));
        held.modelMatrix = glm::translate(glm::mat4(1.0f), handPoint - 0.25f * f.muzzleFlash * forward) * aim *
                           glm::translate(glm::mat4(1.0f), -grip) * unfit;
    } else {
        const float degrees = f.swingCooldown > 0.0f ? (1.0f - 2.0f * f.swingCooldown) * 120.0f + 20.0f : 35.0f;
        held.modelMatrix = glm::translate(glm::mat4(1.0f), handPoint) * yawMatrix(glm::radians(f.bodyYaw)) *
                           glm::mat4(quatToMat3(rotX(glm::radians(degrees)))) * itemScale *
                           glm::translate(glm::mat4(1.0f), {0.0f, -0.08f, 0.0f}) * unfit;
    }
    placeGliderModel(*scene, f);
}

} // namespace tavrok
