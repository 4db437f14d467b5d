#pragma once
/// The one headless context and initialised Renderer that every test of the
/// effects program shares (started before the first test, stopped after the
/// last), and the read-back helpers the tests use. Main thread.

#include "render/renderer/Renderer.h"

#include "ecs/Registry.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace EffectsGL {

/// The shared renderer; only valid while `ready()`.
Renderer& renderer();
/// True when the context and the renderer started.
bool ready();

/// Render settings without anti-aliasing, upscaling or occlusion culling.
GraphicsSettings plainSettings();

/// Every texel of level `level` of a 2D texture as floats, `channels` per texel (1 to 4), bottom row first.
std::vector<float> readTexture(uint32_t texture, int channels, int level = 0);
/// One texel of such a read-back.
glm::vec4 texelOf(const std::vector<float>& texels, int width, int channels, int x, int y);
/// The size of level `level` of a 2D texture.
glm::ivec2 textureSize(uint32_t texture, int level = 0);

/// A uniform's float value (component `component`) in a program.
float uniformFloat(const Shader& shader, const char* name, int component = 0);

/// Adds an actor with a built-in static mesh ("Cube", "Plane", ...) of a plain material.
entt::entity addMesh(Scene& scene, const char* mesh, const glm::vec3& position, const glm::vec3& scale,
                     const glm::vec3& colour, float roughness = 0.8f);
/// The pixel (x right, y up, render size) a world point lands on through a view-projection.
glm::ivec2 pixelOf(const glm::mat4& viewProj, const glm::vec3& world, int width, int height);
/// A level lit by a high sun with no fog, no clouds and every post effect off.
void plainLevel(Scene& scene);

} // namespace EffectsGL

/// Base of the effects tests: the shared renderer with plain settings at a small picture size.
class EffectsGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    Renderer* r = nullptr;
};
