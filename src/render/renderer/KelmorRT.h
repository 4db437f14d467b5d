#pragma once
/// Ray-traced lighting on OpenGL (Kelmor RT): the process-wide settings record whose first field is the run-time
/// switch, and the project's rendering settings as this feature reads them. The tracing itself (distance fields,
/// surface cache, traced GI and reflections) is not part of this build yet: nothing here traces, and the
/// composite is told that no traced lighting ran.
///
/// Main thread.

class Renderer;
class Shader;

namespace KelmorRT {

/// The process-wide ray-traced lighting settings.
struct Settings {
    bool enabled = true; ///< the run-time switch: off keeps ray-traced lighting off whatever the project says
};

/// The project's rendering settings that ray-traced lighting reads.
struct ProjectSettings {
    bool kelmorRT = true; ///< "KelmorRT": the project allows ray-traced lighting
};

/// The process-wide record.
Settings& settings();

/// "Settings"."rendering" of the open project: a boolean "KelmorRT" is taken, anything else keeps the default.
ProjectSettings readProjectSettings();

/// The traced GI and reflection inputs of the composite program in use: traced GI (when on) overrides the voxel GI
/// uniforms on `giUnit`; "uRTReflections" says whether traced reflections are bound on `reflectionsUnit`. Leaves
/// texture unit 0 active.
void setCompositeUniforms(Renderer& renderer, Shader& program, int giUnit, int reflectionsUnit, float giIntensity);

} // namespace KelmorRT
