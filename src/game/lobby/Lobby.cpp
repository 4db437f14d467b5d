// The lobby stage.
//
// `build` makes the actors once: sky, sun, fog and post process set for a dark studio, the lawn, the hero's pad
// and three party pads (a disc, an animated ring and a glow light each), three spot lights aimed at the hero and
// an under light. `frame` then keeps the hero's model equal to the outfit shown (reloading and restarting from
// idle when it changes), runs the hero's clips, walks the pet beside the hero on the PLAY and LOCKER tabs, shows
// the party pads only on PLAY, and glides the camera to the tab's framing with a = 5 dt per frame (the first
// frame places it at once). The hero's clips: idle loops; on PLAY, when the idle timer runs out, a fidget is
// drawn from the lobby's own generator (the timer from [8, 13), the clip from the top two bits of the next
// output); requested emotes start at once; dances play three times their length, folded arms twice, other
// clips once; every change of clip cross-fades over 0.3 s with a smoothstep weight.

#include "game/lobby/Lobby.h"

#include "anim/Animator.h"
#include "assets/model/Model.h"
#include "game/data/Catalog.h"
#include "game/data/GameAssets.h"
#include "game/data/GameRandom.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrok {

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kFadeSeconds = 0.3f;
const char* const kFidgets[4] = {"emote_foldarms", "emote_wave", "emote_foldarms", "emote_nod"};

bool startsWith(const std::string& text, const char* start) {
    return text.rfind(start, 0) == 0;
}

bool isDance(const std::string& name) {
    return startsWith(name, "dance_") || startsWith(name, "emote_pass_") || startsWith(name, "emote_free_");
}

float smoothWeight(float w) {
    return w * w * (3.0f - 2.0f * w);
}

glm::vec3 glide(const glm::vec3& stored, const glm::vec3& wanted, float a) {
    if (stored == glm::vec3(0.0f) || a >= 1.0f)
        return wanted;
    return wanted * a + stored * (1.0f - a);
}

} // namespace

float lobbyEnvironmentValue(const char* name, float fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr)
        return fallback;
    // A leading decimal number in the C locale's form: optional sign, digits, optional fraction.
    const char* at = text;
    double sign = 1.0;
    if (*at == '+' || *at == '-')
        sign = *at++ == '-' ? -1.0 : 1.0;
    double value = 0.0;
    bool digits = false;
    for (; *at >= '0' && *at <= '9'; ++at, digits = true)
        value = value * 10.0 + (*at - '0');
    if (*at == '.') {
        double scale = 0.1;
        for (++at; *at >= '0' && *at <= '9'; ++at, scale *= 0.1, digits = true)
            value += (*at - '0') * scale;
    }
    return digits ? float(sign * value) : 0.0f;
}

// --- the hero's clips ----------------------------------------------------------------------------------------

float HeroClips::endTimeOf(const std::string& name, float duration) {
    if (isDance(name))
        return 3.0f * duration;
    if (name == "emote_foldarms")
        return 2.0f * duration;
    return duration;
}

bool HeroClips::loops(const std::string& name) {
    return name == "idle" || isDance(name) || name == "emote_foldarms" || name == "emote_dance";
}

void HeroClips::fadeTo(int clip) {
    previous = current;
    previousClipTime = clipTime;
    fadeWeight = 0.0f;
    clipTime = 0.0f;
    current = clip;
}

void HeroClips::update(float dt, const ModelAsset& model, const std::vector<std::string>& emotes,
                       int& requestedEmote, bool playTab, const std::function<void(int)>& emoteMusic, Pose& pose) {
    idleTimer -= dt;
    const int idle = model.findClip("idle");
    if (current < 0) {
        current = idle;
        clipTime = 0.0f;
        idleTimer = 6.0f;
    }
    if (requestedEmote >= 0 && !emotes.empty()) {
        const size_t n = size_t(requestedEmote) % emotes.size();
        const int clip = model.findClip(emotes[n]);
        if (clip >= 0) {
            if (emoteMusic)
                emoteMusic(int(n));
            if (clip != current)
                fadeTo(clip);
        }
    }
    requestedEmote = -1;
    if (playTab && idleTimer <= 0.0f && current == idle) {
        idleTimer = randomRange(generator, 8.0f, 13.0f);
        const int clip = model.findClip(kFidgets[uint32_t(generator()) >> 30]);
        if (clip >= 0)
            fadeTo(clip);
    }
    clipTime += dt;
    if (current != idle && current >= 0 && size_t(current) < model.clips.size()) {
        const AnimClip& clip = model.clips[size_t(current)];
        if (clipTime > endTimeOf(clip.name, clip.duration)) {
            fadeTo(idle);
            if (emoteMusic)
                emoteMusic(-1);
        }
    }
    const auto sample = [&](int clip, float time, Pose& out) {
        if (clip < 0 || size_t(clip) >= model.clips.size())
            return;
        model.sampleClip(clip, time, out, loops(model.clips[size_t(clip)].name));
    };
    pose = model.restPose();
    sample(current, clipTime, pose);
    fadeWeight += dt / kFadeSeconds;
    if (fadeWeight < 1.0f && previous >= 0) {
        Pose held = model.restPose();
        sample(previous, previousClipTime, held);
        held.blend(pose, smoothWeight(fadeWeight), pose);
    } else if (fadeWeight >= 1.0f) {
        fadeWeight = 1.0f;
    }
}

// --- building the stage ----------------------------------------------------------------------------------------

entt::entity Lobby::addStageLight(Scene& scene, const glm::vec3& position, float targetHeight, const glm::vec3& colour,
                                  float intensity, float radius, float outerAngle) {
    const entt::entity light = scene.createEntity("StageLight");
    auto& transform = scene.registry.get<TransformComponent>(light);
    transform.position = position;
    const glm::vec3 d = glm::normalize(glm::vec3(0.0f, targetHeight, 0.0f) - position);
    transform.rotation = glm::vec3(-std::asin(d.y), std::atan2(d.x, d.z), 0.0f) * kDegrees;
    auto& spot = scene.registry.emplace<SpotLightComponent>(light);
    spot.color = colour;
    spot.intensity = intensity;
    spot.radius = radius;
    spot.outerAngle = outerAngle;
    spot.innerAngle = 0.55f * outerAngle;
    spot.castShadows = false;
    return light;
}

void Lobby::addPad(Scene& scene, const std::string& assetRoot, const glm::vec3& p, float s, float g, bool party) {
    const entt::entity disc = scene.createEntity(party ? "PartyPad" : "Pad");
    auto& discTransform = scene.registry.get<TransformComponent>(disc);
    discTransform.position = {p.x, p.y - 0.07f, p.z};
    discTransform.scale = {2.06f * s, 0.14f, 2.06f * s};
    auto& mesh = scene.registry.emplace<StaticMeshComponent>(disc);
    mesh.mesh = "Cylinder";
    mesh.material.baseColor = {0.014444f, 0.014444f, 0.014444f, 1.0f};
    mesh.material.roughness = 0.85f;
    mesh.material.emissive = {0.0175f * g, 0.04f * g, 0.05f * g};

    const entt::entity ring = scene.createEntity(party ? "PartyRing" : "Ring");
    auto& ringTransform = scene.registry.get<TransformComponent>(ring);
    ringTransform.position = {p.x, p.y + 0.005f, p.z};
    ringTransform.scale = glm::vec3(s - 0.031f);
    auto& ringMesh = scene.registry.emplace<SkeletalMeshComponent>(ring);
    ringMesh.model = assetRoot + "/" + assets::kPadRing;
    ringMesh.castShadows = false;
    Scene::ensureAnimator(ringMesh);

    const entt::entity glowActor = scene.createEntity(party ? "PartyGlow" : "PadGlow");
    scene.registry.get<TransformComponent>(glowActor).position = {p.x, p.y + 0.04f, p.z};
    auto& light = scene.registry.emplace<PointLightComponent>(glowActor);
    light.color = {0.3f, 0.7f, 1.0f};
    light.intensity = 2.2f * g;
    light.radius = 4.6f * s;
    light.castShadows = false;
    if (party) {
        partyPads.push_back(disc);
        partyPads.push_back(ring);
        partyPads.push_back(glowActor);
    }
}

void Lobby::build(Scene& scene, const std::string& assetRoot) {
    scene.clear();
    scene.name = "Lobby";
    SkyAtmosphereComponent& sky = scene.sky();
    sky.style = 1;
    sky.clouds = false;
    sky.styleBrightness = lobbyEnvironmentValue("LOBBY_SKY", 0.0f);
    sky.groundBounce = false;
    sky.skyLight = lobbyEnvironmentValue("LOBBY_AMB", 0.6f);
    sky.skyLightTint = glm::vec3(1.0f);
    DirectionalLightComponent& sun = scene.sun();
    sun.elevation = 32.0f;
    sun.azimuth = -150.0f;
    sun.color = {0.62f, 0.75f, 1.0f};
    sun.intensity = lobbyEnvironmentValue("LOBBY_SUN", 0.5f) * 2.4f;
    sun.shadowDistance = 30.0f;
    sun.contactShadows = true;
    sun.useTimeOfDay = false;
    HeightFogComponent& fog = scene.fog();
    fog.density = lobbyEnvironmentValue("LOBBY_FOG", 0.05f);
    fog.heightFalloff = 0.001f;
    fog.height = 0.0f;
    fog.color = glm::vec3(0.0f);
    fog.maxOpacity = 0.93f;
    fog.startDistance = 7.5f;
    fog.sunScattering = 0.0f;
    fog.volumetric = false;
    PostProcessComponent& post = scene.postProcess();
    post.exposure = 1.0f;
    post.autoExposure = false;
    post.bloomIntensity = 0.55f;
    post.bloomThreshold = 1.0f;
    post.vignette = 0.35f;
    post.dynamicGI = false;
    post.lightShafts = 0.0f;
    post.motionBlur = 0.0f;
    post.depthOfField = true;
    post.focalDistance = 4.6f;
    post.aperture = 2.2f;
    post.focalLength = 50.0f;
    post.saturation = 1.08f;
    post.contrast = 1.06f;
    post.tonemapper = 1;

    const entt::entity lawn = scene.createEntity("Lawn");
    auto& lawnTransform = scene.registry.get<TransformComponent>(lawn);
    lawnTransform.position = {0.0f, -0.12f, 0.0f};
    lawnTransform.scale = {80.0f, 1.0f, 80.0f};
    auto& lawnMesh = scene.registry.emplace<StaticMeshComponent>(lawn);
    lawnMesh.mesh = "Plane";
    lawnMesh.material.baseColor = {0.003677f, 0.004025f, 0.005182f, 1.0f};
    lawnMesh.material.roughness = 0.6f;

    partyPads.clear();
    addPad(scene, assetRoot, {0.0f, 0.0f, 0.0f}, 0.5f, 1.0f, false);
    for (const glm::vec3& at : {glm::vec3(1.15f, 0.0f, -1.0f), glm::vec3(-1.15f, 0.0f, -1.0f),
                                glm::vec3(2.3f, 0.0f, -1.9f)})
        addPad(scene, assetRoot, at, 0.42f, 0.6f, true);

    const float k = lobbyEnvironmentValue("LOBBY_SPOT", 7.0f);
    addStageLight(scene, {1.4f, 3.3f, 3.6f}, 1.0f, {1.0f, 0.95f, 0.9f}, 22.0f * k, 10.0f, 30.0f);
    addStageLight(scene, {-2.2f, 2.2f, 3.0f}, 1.0f, {0.6f, 0.75f, 1.0f}, 8.8f * k, 9.0f, 32.0f);
    addStageLight(scene, {-1.2f, 3.0f, -2.8f}, 1.1f, {0.45f, 0.75f, 1.0f}, 36.0f * k, 8.0f, 35.0f);

    const entt::entity under = scene.createEntity("UnderLight");
    scene.registry.get<TransformComponent>(under).position = {0.0f, 0.25f, 0.55f};
    auto& underLight = scene.registry.emplace<PointLightComponent>(under);
    underLight.color = {0.35f, 0.8f, 1.0f};
    underLight.intensity = 1.1f;
    underLight.radius = 2.0f;
    underLight.castShadows = false;

    hero = scene.createEntity("Hero");
    heroYaw = 8.0f;
    zoom = 1.0f;
}

// --- the frame -------------------------------------------------------------------------------------------------

void Lobby::updateHero(Scene& scene, float dt, const Catalog& catalog, const std::string& outfit) {
    const std::string id = previewOutfit.empty() ? outfit : previewOutfit;
    const std::string path = Scene::assetRoot() + "/" + assets::kCharacters + id + ".glb";
    auto& mesh = scene.registry.get_or_emplace<SkeletalMeshComponent>(hero);
    if (mesh.model != path) {
        mesh.model = path;
        mesh.animator.reset();
        const auto model = Scene::loadModel(path);
        const auto library = Scene::loadModel(loadAnimations(Scene::assetRoot()));
        if (model && library && model->clips.empty())
            model->addClipsFrom(*library);
        Scene::ensureAnimator(mesh);
        clips.current = -1;
    }
    auto& transform = scene.registry.get<TransformComponent>(hero);
    transform.position = glm::vec3(0.0f);
    transform.rotation = {0.0f, heroYaw, 0.0f};
    if (!mesh.animator || !mesh.animator->model)
        return;
    Pose pose;
    clips.update(dt, *mesh.animator->model, catalog.emotes, requestedEmote, tab == TabPlay, playEmoteMusic, pose);
    mesh.animator->setPose(pose);
}

void Lobby::placeStage(Scene& scene, float dt) {
    const bool shown = tab == TabPlay;
    for (const entt::entity actor : partyPads) {
        if (auto* mesh = scene.registry.try_get<StaticMeshComponent>(actor))
            mesh->visible = shown;
        if (auto* mesh = scene.registry.try_get<SkeletalMeshComponent>(actor))
            mesh->visible = shown;
        if (auto* light = scene.registry.try_get<PointLightComponent>(actor))
            light->intensity = shown ? 1.0f : 0.0f;
    }
    glm::vec2 base{0.65f, 0.95f};
    float h = 0.3f;
    float f = 4.6f;
    if (tab == TabLocker) {
        base = {0.45f, 0.95f};
        h = 0.2f;
        f = 4.0f;
    } else if (tab == TabItemShop || tab == TabPass || tab == TabCareer) {
        base = {1.8f, 1.0f};
        h = 0.2f;
    }
    const float a = 5.0f * dt;
    cameraPosition = glide(cameraPosition, {base.x, base.y + zoom * h, zoom * f}, a);
    cameraTarget = glide(cameraTarget, {base.x, base.y, 0.0f}, a);
    camera.position = cameraPosition;
    const glm::vec3 toTarget = cameraTarget - cameraPosition;
    const float length = glm::length(toTarget);
    const glm::vec3 d = length > 0.0f ? toTarget / length : glm::vec3(0.0f, 0.0f, -1.0f);
    camera.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kDegrees;
    camera.yaw = std::atan2(-d.x, -d.z) * kDegrees;
    scene.postProcess().focalDistance = glm::length(cameraPosition - glm::vec3(0.0f, 1.0f, 0.0f));
}

void Lobby::frame(Scene& scene, float dt, const Catalog& catalog, const std::string& outfit,
                  const std::string& petId) {
    if (hero == entt::null || !scene.registry.valid(hero))
        return;
    updateHero(scene, dt, catalog, outfit);

    if (animatePet) {
        const PetLook look = catalog.petOf(previewPet.empty() ? petId : previewPet);
        const float yaw = heroYaw / kDegrees;
        animatePet(scene, look, glm::vec3(0.25f, 0.0f, 0.35f), {std::sin(yaw), 0.0f, std::cos(yaw)},
                   tab == TabPlay || tab == TabLocker, dt);
    }
    placeStage(scene, dt);
    if (const auto& tick = Scene::hooks().editorAnimation.tickParticles)
        tick(scene, dt);
}

} // namespace tavrok
