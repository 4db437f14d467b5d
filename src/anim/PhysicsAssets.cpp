// Physics assets: the ".kphys" file form, its consistency checks, the one
// editing operation on collision pairs, and the cached loader.
//
// Reading starts from the defaults and takes the keys present; a value of
// the wrong JSON kind fails the read with the library's text (caught here,
// so nothing escapes), and every read ends with the checks, so a loaded
// asset always has named, distinct, massive bodies and joints between them.
// Writing leaves out the keys of the other shapes and damping equal to its
// default, with objects' keys in byte order through writeJsonFile.

#include "anim/PhysicsAssets.h"
#include "anim/AnimFileRead.h"

#include "anim/AnimJson.h"
#include "anim/QuatMath.h"
#include "anim/Ragdoll.h"
#include "core/Log.h"
#include "assets/Assets.h"
#include "assets/model/Model.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <map>

namespace Anim {

using json = nlohmann::json;

const char* shapeName(int32_t shape) {
    return shape == PhysicsAsset::Box ? "box" : shape == PhysicsAsset::Sphere ? "sphere" : "capsule";
}

namespace {

glm::vec3 vec3Key(const json& object, const char* key, const glm::vec3& fallback) {
    auto found = object.find(key);
    return found == object.end() ? fallback : vec3FromJson(*found, fallback);
}

PhysicsAsset::Body bodyFromJson(const json& j) {
    requireObject(j);
    PhysicsAsset::Body body;
    readKey(j, "bone", body.bone);
    std::string shape = "capsule";
    readKey(j, "shape", shape);
    body.shape = shape == "box" ? PhysicsAsset::Box : shape == "sphere" ? PhysicsAsset::Sphere : PhysicsAsset::Capsule;
    body.center = vec3Key(j, "center", body.center);
    body.rotation = vec3Key(j, "rotation", body.rotation);
    readKey(j, "radius", body.radius);
    readKey(j, "length", body.length);
    body.extents = vec3Key(j, "extents", body.extents);
    readKey(j, "mass", body.mass);
    readKey(j, "linearDamping", body.linearDamping);
    readKey(j, "angularDamping", body.angularDamping);
    return body;
}

json bodyToJson(const PhysicsAsset::Body& body) {
    json j = {{"bone", body.bone},
              {"shape", shapeName(body.shape)},
              {"center", vec3ToJson(body.center)},
              {"rotation", vec3ToJson(body.rotation)},
              {"mass", double(body.mass)}};
    if (body.shape == PhysicsAsset::Box) {
        j["extents"] = vec3ToJson(body.extents);
    } else {
        j["radius"] = double(body.radius);
        if (body.shape != PhysicsAsset::Sphere)
            j["length"] = double(body.length);
    }
    if (body.linearDamping != 0.15f)
        j["linearDamping"] = double(body.linearDamping);
    if (body.angularDamping != 0.8f)
        j["angularDamping"] = double(body.angularDamping);
    return j;
}

PhysicsAsset::Joint jointFromJson(const json& j) {
    requireObject(j);
    PhysicsAsset::Joint joint;
    readKey(j, "parent", joint.parent);
    readKey(j, "child", joint.child);
    readKey(j, "swing1", joint.swing1);
    joint.swing2 = joint.swing1;
    readKey(j, "swing2", joint.swing2);
    readKey(j, "twistMin", joint.twistMin);
    readKey(j, "twistMax", joint.twistMax);
    joint.twistAxis = vec3Key(j, "twistAxis", joint.twistAxis);
    readKey(j, "collide", joint.collide);
    return joint;
}

json jointToJson(const PhysicsAsset::Joint& joint) {
    return {{"parent", joint.parent},
            {"child", joint.child},
            {"swing1", double(joint.swing1)},
            {"swing2", double(joint.swing2)},
            {"twistMin", double(joint.twistMin)},
            {"twistMax", double(joint.twistMax)},
            {"twistAxis", vec3ToJson(joint.twistAxis)},
            {"collide", joint.collide}};
}

bool samePair(const PhysicsAsset::NoCollidePair& pair, const std::string& a, const std::string& b) {
    return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
}

} // namespace

json PhysicsAsset::toJson() const {
    json bodyList = json::array(), jointList = json::array(), pairs = json::array();
    for (const Body& body : bodies)
        bodyList.push_back(bodyToJson(body));
    for (const Joint& joint : constraints)
        jointList.push_back(jointToJson(joint));
    for (const NoCollidePair& pair : noCollide)
        pairs.push_back(json::array({pair.first, pair.second}));
    return {{"type", "physics_asset"},
            {"name", name},
            {"model", model},
            {"selfCollision", selfCollision},
            {"bodies", std::move(bodyList)},
            {"constraints", std::move(jointList)},
            {"noCollide", std::move(pairs)}};
}

bool PhysicsAsset::fromJson(const json& value, std::string* error) {
    *this = PhysicsAsset();
    try {
        std::string type;
        if (value.is_object())
            readKey(value, "type", type);
        if (!value.is_object() || type != "physics_asset")
            return fail(error, "not a Physics Asset (\"type\": \"physics_asset\")");
        readKey(value, "name", name);
        readKey(value, "model", model);
        readKey(value, "selfCollision", selfCollision);
        auto list = value.find("bodies");
        if (list != value.end())
            for (const json& b : *list)
                bodies.push_back(bodyFromJson(b));
        list = value.find("constraints");
        if (list != value.end())
            for (const json& c : *list)
                constraints.push_back(jointFromJson(c));
        list = value.find("noCollide");
        if (list != value.end())
            for (const json& p : *list)
                if (p.is_array() && p.size() == 2 && p[0].is_string() && p[1].is_string())
                    noCollide.push_back({p[0].get<std::string>(), p[1].get<std::string>()});
    } catch (const std::exception& e) { // the library's type errors, allocation failures
        return fail(error, e.what());
    }
    return validate(nullptr, error);
}

bool PhysicsAsset::save(const std::string& path, std::string* error) const {
    return writeJsonFile(path, toJson(), error);
}

bool PhysicsAsset::load(const std::string& path, std::string* error) {
    json j;
    if (!readJsonFile(path, j, error))
        return false;
    return fromJson(j, error);
}

bool PhysicsAsset::validate(const ModelAsset* modelAsset, std::string* error) const {
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& body = bodies[i];
        if (body.bone.empty())
            return fail(error, "body " + std::to_string(i + 1) + " follows no bone");
        for (size_t k = 0; k < i; ++k)
            if (bodies[k].bone == body.bone)
                return fail(error, "two bodies on the bone " + body.bone);
        if (modelAsset && modelAsset->findNode(body.bone) < 0)
            return fail(error, "the bone " + body.bone + " is not in the model");
        if (body.mass <= 0.0f)
            return fail(error, "the body on " + body.bone + " has no mass");
    }
    auto carriesBody = [&](const std::string& bone) {
        return std::any_of(bodies.begin(), bodies.end(), [&](const Body& b) { return b.bone == bone; });
    };
    for (const Joint& joint : constraints) {
        if (!carriesBody(joint.parent) || !carriesBody(joint.child))
            return fail(error, "the joint " + joint.parent + " - " + joint.child + " joins a bone without a body");
        if (joint.parent == joint.child)
            return fail(error, "the joint on " + joint.child + " joins the body to itself");
    }
    return true;
}

void PhysicsAsset::setCollision(const std::string& a, const std::string& b, bool collide) {
    noCollide.erase(std::remove_if(noCollide.begin(), noCollide.end(),
                                   [&](const NoCollidePair& pair) { return samePair(pair, a, b); }),
                    noCollide.end());
    for (Joint& joint : constraints)
        if ((joint.parent == a && joint.child == b) || (joint.parent == b && joint.child == a)) {
            joint.collide = collide;
            return;
        }
    if (!collide)
        noCollide.push_back({a, b});
}

// Body geometry and lookups -------------------------------------------------

glm::vec4 PhysicsAsset::Body::rotationQuat() const {
    const glm::vec3 half = rotation * 0.017453292f * 0.5f;
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    return AnimMath::normalize({sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                                cx * cy * cz + sx * sy * sz});
}

PhysicsAsset::Body::Segment PhysicsAsset::Body::segment() const {
    Segment s;
    if (shape == Sphere) {
        s.a = s.b = center;
        s.radius = radius;
        return s;
    }
    glm::vec3 axis(0.0f, 1.0f, 0.0f);
    float half = length * 0.5f;
    s.radius = radius;
    if (shape != Capsule) { // a box, and any other code
        s.radius = 0.5f * std::min({extents.x, extents.y, extents.z});
        float edge = extents.x;
        axis = {1.0f, 0.0f, 0.0f};
        if (!(extents.y > extents.x)) {
            if (extents.x < extents.z) {
                axis = {0.0f, 0.0f, 1.0f};
                edge = extents.z;
            }
        } else if (extents.y < extents.z) {
            axis = {0.0f, 0.0f, 1.0f};
            edge = extents.z;
        } else {
            axis = {0.0f, 1.0f, 0.0f};
            edge = extents.y;
        }
        half = std::max(0.0f, edge * 0.5f - s.radius);
    }
    axis = AnimMath::rotate(rotationQuat(), axis);
    s.a = center - axis * half;
    s.b = center + axis * half;
    return s;
}

bool PhysicsAsset::NoCollidePair::joins(const std::string& a, const std::string& b) const {
    return samePair(*this, a, b);
}

int32_t PhysicsAsset::findBody(const std::string& bone) const {
    for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].bone == bone)
            return int32_t(i);
    return -1;
}

int32_t PhysicsAsset::findJoint(const Body& body) const {
    for (size_t i = 0; i < constraints.size(); ++i)
        if (constraints[i].child == body.bone)
            return int32_t(i);
    return -1;
}

int32_t PhysicsAsset::parentBody(const ModelAsset& modelAsset, const Body& body) const {
    int32_t node = modelAsset.findNode(body.bone);
    if (node < 0)
        return -1;
    size_t steps = 0;
    for (int32_t n = modelAsset.nodes[size_t(node)].parent; n >= 0 && steps <= modelAsset.nodes.size();
         n = modelAsset.nodes[size_t(n)].parent, ++steps) {
        int32_t found = findBody(modelAsset.nodes[size_t(n)].name);
        if (found >= 0)
            return found;
    }
    return -1;
}

bool PhysicsAsset::bodiesCollide(const std::string& a, const std::string& b) const {
    if (!selfCollision || a == b)
        return false;
    for (const NoCollidePair& pair : noCollide)
        if (pair.joins(a, b))
            return false;
    for (const Joint& joint : constraints)
        if ((joint.parent == a && joint.child == b) || (joint.parent == b && joint.child == a))
            return joint.collide;
    return true;
}

glm::vec4 rotationFromUp(const glm::vec3& direction) {
    const float length = glm::length(direction);
    const glm::vec3 d = length > 0.0f ? direction / length : direction;
    const float c = d.y;
    if (c > 0.99999f)
        return AnimMath::identityQuat;
    if (c < -0.99999f)
        return {0.0f, 0.0f, -1.0f, -4.371139e-08f};
    const float s = std::sqrt(2.0f * (1.0f + c));
    return AnimMath::normalize({d.z / s, 0.0f, -d.x / s, s * 0.5f});
}

std::pair<float, float> defaultJointLimits(int32_t part) {
    static const std::pair<float, float> limits[11] = {{25, 20}, {30, 30}, {35, 40}, {60, 20}, {50, 5}, {30, 5},
                                                       {20, 5},  {15, 10}, {75, 40}, {60, 30}, {40, 20}};
    return part >= 0 && part < 11 ? limits[part] : std::pair<float, float>(30.0f, 15.0f);
}

namespace {

std::map<std::string, std::shared_ptr<const PhysicsAsset>>& pathCache() {
    static std::map<std::string, std::shared_ptr<const PhysicsAsset>> cache;
    return cache;
}

} // namespace

std::shared_ptr<const PhysicsAsset> loadPhysicsAsset(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto& cache = pathCache();
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    auto asset = std::make_shared<PhysicsAsset>();
    std::string resolved, error;
    std::shared_ptr<const PhysicsAsset> result;
    if (Assets::resolveContained(path, resolved, &error) && asset->load(resolved, &error))
        result = std::move(asset);
    else
        Log::print(1, "LogAsset", "Physics Asset %s: %s", path.c_str(), error.c_str());
    cache[path] = result;
    return result;
}

void clearPhysicsAssetCaches() {
    pathCache().clear();
    clearAutomaticPhysicsAssets();
}

bool createPhysicsAssetFile(const std::string& path, std::string* error) {
    PhysicsAsset asset;
    asset.name = std::filesystem::path(path).stem().string();
    return asset.save(path, error);
}

} // namespace Anim
