#pragma once
/// The material runtime tests' shared set-up: one window-less context for the
/// whole program, a temporary content folder, graphs stored straight into the
/// material asset cache from JSON text, and a bare renderer whose graph-program
/// hand-over draws into a small float target.

#include "assets/material/Material.h"
#include "assets/material/graph/MaterialGraph.h"

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class Renderer;
class Shader;

namespace RuntimeTest {

constexpr int kSize = 32;

/// The content folder of the program's files (made on first use).
const std::string& contentRoot();
/// Writes a 1 x 1 RGBA picture under the content folder; the relative path.
std::string writeTexel(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

/// A graph from JSON text whose Material node is id 1; `settings` are extra
/// top-level members ending in a comma ("\"blend\": \"Masked\", ").
MaterialGraph::Graph graphText(const std::string& nodes, const std::string& links, const std::string& settings = "");
/// Stores a graph or an instance in the asset cache (raises the generation).
void storeGraph(const std::string& path, const std::string& nodes, const std::string& links,
                const std::string& settings = "");
void storeInstance(const std::string& path, const std::string& parent,
                   const std::vector<std::pair<std::string, std::vector<float>>>& vectors = {});

/// The bare renderer of the program (no programs of its own).
Renderer& renderer();
/// The frame uniforms the renderer's hook sets on every graph program.
struct Frame {
    bool dynamic = false;
    bool moving = false;
};
Frame& frame();

/// Clears the float target (four RGBA32F attachments, depth 1) and binds it.
void clearTarget();
/// Draws the unit quad (-1..1 in x and y, UVs 0..1, facing +z) with the
/// graph program the renderer hands over for `pass`; false when it hands
/// none. `offset` moves the quad in clip space.
bool drawQuad(Shader& pass, const Material& material, glm::vec2 offset = glm::vec2(0.0f));
/// One attachment (0..3) as RGBA floats, bottom row first.
std::vector<float> readColor(int attachment);
/// The depth of every pixel, bottom row first.
std::vector<float> readDepth();

} // namespace RuntimeTest
