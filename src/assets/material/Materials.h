#pragma once
/// The material library: surface names turned into the textures a material
/// samples (albedo, normal map, ORM) and an average colour. A surface is a
/// capture target ("capture:" + target name), one of the nine starter
/// presets baked on first use, or an image file under the content root with
/// optional "_normal"/"_n" and "_orm" companions. Material assets
/// (".kmaterial" files) are read into `Material` records here too.
///
/// Everything here runs on the thread that owns the GL context; the library
/// owns its records and their textures until `clear`.

#include <cstdint>
#include <string>
#include <vector>

struct Material;

namespace Materials {

/// The textures of one surface name. GL texture names, 0 = none.
struct SurfaceTextures {
    std::string name; ///< the surface name it was created for
    uint32_t albedo = 0; ///< colour (sRGB for presets and files; the capture target's texture for captures)
    uint32_t normal = 0; ///< tangent-space normal map
    uint32_t orm = 0; ///< occlusion in red, roughness in green, metallic in blue
    float averageColor[3] = {0.5f, 0.5f, 0.5f}; ///< linear RGB average of the albedo
};

/// The record of a surface name, created on the first lookup; null for an
/// empty name or a name that failed (a failed name is not tried again until
/// `clear`). Valid until `clear`; the library owns it.
SurfaceTextures* surface(const std::string& name);

/// The nine starter preset names, in menu order.
const std::vector<std::string>& presetNames();

/// A GL texture for the image at `path` (cooked counterpart first), 0 on
/// failure. `average`, when given, receives the linear average colour.
uint32_t loadTexture(const std::string& path, bool srgb, float* average);

/// Releases every texture of the library and of the texture caches and
/// forgets every record, so every name is looked up afresh.
void clear();

/// Reads the material asset `name` into `material` (see Materials::findAsset).
/// False with a message in `error` (when given) when it cannot be used; the
/// material then stays as it was. `path` (when given) receives the file read.
bool loadAsset(Material& material, const std::string& name, std::string* error, std::string* path);

} // namespace Materials
