// Ray-traced lighting's settings: a run-time switch scripts and the console turn, and the project's own switch
// read from the open project's descriptor on demand (never cached, so a project opened later is seen at once).

#include "render/renderer/KelmorRT.h"

#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"
#include "gpu/gl/Shader.h"

#include <glad/gl.h>
#include <nlohmann/json.hpp>

namespace KelmorRT {

Settings& settings() {
    static Settings record;
    return record;
}

ProjectSettings readProjectSettings() {
    ProjectSettings result;
    const nlohmann::json& section = Projects::descriptor().Settings;
    if (!section.is_object()) {
        return result;
    }
    const auto rendering = section.find("rendering");
    if (rendering == section.end() || !rendering->is_object()) {
        return result;
    }
    if (const auto it = rendering->find("KelmorRT"); it != rendering->end() && it->is_boolean()) {
        result.kelmorRT = it->get<bool>();
    }
    return result;
}

void setCompositeUniforms(Renderer& /*renderer*/, Shader& program, int /*giUnit*/, int /*reflectionsUnit*/,
                          float /*giIntensity*/) {
    // Nothing is traced yet: the voxel GI inputs stay as they were set, and no traced reflections are bound.
    glUniform1i(program.uniform("uRTReflections"), 0);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace KelmorRT
