#pragma once
/// The view a gather culls against: the six frustum planes of the plain view-projection and the camera position.
/// Internal to the renderer's gather files; valid during one gather.

#include "render/renderer/Renderer.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>

struct Renderer::GatherView {
    glm::mat4 viewProj{1.0f}; ///< without jitter
    std::array<glm::vec4, 6> planes;
    glm::vec3 camera{0.0f};
};
