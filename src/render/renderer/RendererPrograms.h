#pragma once
/// The renderer's program table: the constant GLSL pieces of its stages and
/// the order in which `Renderer::init` builds the 47 programs. Internal to the
/// renderer library. Pieces whose pass is not written yet are placeholders
/// that compile and draw nothing useful; `Renderer::placeholderStageCount`
/// counts the stages that still hold one.

#include "render/renderer/Renderer.h"

#include <string>
#include <vector>

namespace RendererPrograms {

/// One constant piece of GLSL.
struct Piece {
    const char* text;
    bool placeholder; ///< stands in for a pass that is not written yet
};

/// One program of the table.
struct ProgramSpec {
    const char* name;
    Shader Renderer::*member;
    bool velocity; ///< "#define VELOCITY 1" after the version line in both stages
    std::vector<const Piece*> vertex;
    std::vector<const Piece*> fragment;
};

/// The 47 programs in build order.
const std::vector<ProgramSpec>& table();
/// The neighbours' programs that init builds after the table.
const std::vector<ProgramSpec>& neighbourTable();
/// The pieces appended in order.
std::string joinSource(const std::vector<const char*>& pieces);
/// The full source of one stage of a program.
std::string stageSource(const ProgramSpec& spec, bool fragment);
/// True when any piece of the stage is a placeholder.
bool stageIsPlaceholder(const ProgramSpec& spec, bool fragment);

} // namespace RendererPrograms
