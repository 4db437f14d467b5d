// The physics effects' hand-over to the renderer: without an effects world
// there is no ripple field, which the water program reads as w = 0.

#include "physics/effects/PhysicsEffects.h"

#include "gpu/gl/Shader.h"

#include <glad/gl.h>

namespace PhysicsEffects {

void rippleUniforms(Renderer& /*renderer*/, Shader& program) {
    glUniform4f(program.uniform("uRippleArea"), 0.0f, 0.0f, 0.0f, 0.0f);
}

} // namespace PhysicsEffects
