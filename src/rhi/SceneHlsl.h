#pragma once
/// The scene renderer's HLSL source for meshes ("Scene.hlsl"), one text for
/// the Vulkan and the DirectX 12 back ends. Graph materials get variants of
/// it (RhiMaterialGraph::shaderSource): their code goes at the marker line
/// "//@KG_CODE@", inside the block that MATERIAL_GRAPH switches on.
///
/// Owned by the scene renderer on the render hardware interface; a constant,
/// safe to read from any thread.

#include <string_view>

namespace SceneHlsl {

/// The whole source text.
std::string_view text();

} // namespace SceneHlsl
