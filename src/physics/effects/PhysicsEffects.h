#pragma once
/// The physics effects world's drawing hand-over to the OpenGL renderer: the
/// water ripple field the water program reads. The effects world itself
/// (fracture, cloth, hair, smoke and fire volumes, ripples, wind) is not part
/// of this build yet, so there is never a ripple field.
///
/// Main thread with the renderer's context current.

class Renderer;
class Shader;

namespace PhysicsEffects {

/// Sets "uRipples" (a single-channel float texture of ripple heights in metres) and "uRippleArea" (x and z of
/// the ripple square, 1 / its size, height scale) on the program in use; w = 0 when there are no ripples.
void rippleUniforms(Renderer& renderer, Shader& program);

} // namespace PhysicsEffects
