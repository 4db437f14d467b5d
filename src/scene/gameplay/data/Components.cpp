// Components by name. Writing and removing go through a scratch entity of the same registry: the name's value is
// read onto it with the scene's entity reader, and whichever storages then hold a component of the scratch entity
// are the name's. Their components are copied onto the actor (or the actor's are removed) type-erased, so the
// storages' construction and destruction signals run as for any other change. The scratch entity is destroyed on
// every path.

#include "scene/gameplay/data/Components.h"

#include "scene/Components.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <typeinfo>
#include <vector>

namespace Components {

namespace {

constexpr std::array<const char*, 5> kNotComponents = {"id", "name", "transform", "prefab", "script"};
constexpr std::array<const char*, 13> kBodies = {
    "rigidBody", "character", "vehicle", "rigidbody2d", "characterbody2d", "cloth", "geometryCollection",
    "fluidVolume", "hair", "landscape", "foliage", "landscapeStream", "schematicPart"};

bool isNotComponent(const std::string& name) {
    return std::any_of(kNotComponents.begin(), kNotComponents.end(), [&](const char* n) { return name == n; });
}

/// A scratch entity holding what `{name: value}` reads as; destroyed when the scope ends.
class Scratch {
public:
    explicit Scratch(Scene& scene) : scene_(scene) {
        entity_ = scene.registry.create();
        scene.registry.emplace<TransformComponent>(entity_);
    }
    ~Scratch() { scene_.registry.destroy(entity_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    entt::entity entity() const { return entity_; }

    /// The storages (other than the transform's) holding a component of the scratch entity.
    std::vector<entt::basic_sparse_set*> storages() const {
        std::vector<entt::basic_sparse_set*> found;
        for (auto [id, storage] : scene_.registry.storage()) {
            (void)id;
            if (storage.type() != typeid(TransformComponent) && storage.contains(entity_)) {
                found.push_back(&storage);
            }
        }
        return found;
    }

private:
    Scene& scene_;
    entt::entity entity_ = entt::null;
};

/// The read error's message.
std::string readFailure(const std::string& name, const std::exception* error) {
    std::string message = "the values of " + name + " do not read";
    if (error != nullptr) {
        message += std::string(": ") + error->what();
    }
    return message;
}

} // namespace

bool holdsBody(const std::string& name) {
    return std::any_of(kBodies.begin(), kBodies.end(), [&](const char* n) { return name == n; });
}

nlohmann::json read(Scene& scene, entt::entity actor, const std::string& name) {
    if (!scene.registry.valid(actor) || isNotComponent(name)) {
        return nullptr;
    }
    try {
        nlohmann::json object = scene.writeEntity(actor);
        const auto found = object.find(name);
        return found != object.end() ? *found : nlohmann::json();
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool has(Scene& scene, entt::entity actor, const std::string& name) {
    return !read(scene, actor, name).is_null();
}

std::string write(Scene& scene, entt::entity actor, const std::string& name, const nlohmann::json& value) {
    if (!scene.registry.valid(actor)) {
        return "the actor is gone";
    }
    if (holdsBody(name)) {
        return name + " holds a body of the physics: change it with its own functions";
    }
    if (isNotComponent(name)) {
        return name + " is not a component";
    }
    try {
        nlohmann::json current = read(scene, actor, name);
        if (!current.is_object()) {
            current = nlohmann::json::object();
        }
        if (value.is_object()) {
            current.merge_patch(value);
        } else if (!value.is_null()) {
            current = value;
        }
        Scratch scratch(scene);
        nlohmann::json object = nlohmann::json::object();
        object[name] = std::move(current);
        scene.readComponents(scratch.entity(), object);
        const std::vector<entt::basic_sparse_set*> storages = scratch.storages();
        if (storages.empty()) {
            return "there is no component " + name + " (component.types lists them)";
        }
        for (entt::basic_sparse_set* storage : storages) {
            storage->remove(actor);
            storage->push(actor, storage->value(scratch.entity()));
        }
        return {};
    } catch (const std::exception& error) {
        return readFailure(name, &error);
    } catch (...) {
        return readFailure(name, nullptr);
    }
}

std::string remove(Scene& scene, entt::entity actor, const std::string& name) {
    if (!scene.registry.valid(actor)) {
        return "the actor is gone";
    }
    if (holdsBody(name)) {
        return name + " holds a body of the physics: remove it with its own functions";
    }
    if (isNotComponent(name)) {
        return name + " is not a component";
    }
    try {
        Scratch scratch(scene);
        nlohmann::json object = nlohmann::json::object();
        object[name] = nlohmann::json::object();
        scene.readComponents(scratch.entity(), object);
        const std::vector<entt::basic_sparse_set*> storages = scratch.storages();
        if (storages.empty()) {
            return "there is no component " + name;
        }
        for (entt::basic_sparse_set* storage : storages) {
            storage->remove(actor);
        }
        return {};
    } catch (const std::exception& error) {
        return readFailure(name, &error);
    } catch (...) {
        return readFailure(name, nullptr);
    }
}

} // namespace Components
