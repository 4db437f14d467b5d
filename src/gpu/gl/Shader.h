#pragma once
/// The handle of one linked OpenGL program as every OpenGL pass keeps it: the
/// GL program name, a display name, and a two-level cache from uniform names
/// to locations. `uniform` is the hottest call: passes call it with constant
/// texts for every uniform of every draw, so a repeated query costs one
/// pointer comparison and one string comparison and never reaches the driver.
///
/// Held by value in the passes' state; GL context thread only. The destructor
/// frees memory only: a program is deleted by the next successful load on the
/// same Shader, or by its owner.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

class Shader {
public:
    /// One slot of the front cache.
    struct CacheEntry {
        const char* key = nullptr; ///< address of the name text last looked up here
        std::string name; ///< a copy of that name
        int location = -1;
    };

    unsigned program = 0; ///< the installed program; 0 = none
    std::string name; ///< display name for log lines and crash reports
    bool uvTransformSet = false; ///< renderer state: uUVRow0/uUVRow1 hold a non-identity transform
    uint8_t lastPattern = 0; ///< renderer state: last "uPattern" sent; 0 again after a (re)load
    uint8_t lastDynamic = 255; ///< renderer state: last "uDynamic" sent; 255 = not sent since the last load
    std::unordered_map<std::string, int> locations{1}; ///< every name asked since the last (re)load
    std::array<CacheEntry, 256> cache; ///< front cache, by name address

    /// Builds and installs a graphics program; points sampler uniforms at the
    /// units of their types unless KELMOR_NO_UNIT_DEFAULTS is set. False when
    /// the build failed; the previous program then stays installed.
    bool load(const std::string& vertexSource, const std::string& fragmentSource, const std::string& name);
    /// Builds and installs a compute program. False when compute is not
    /// supported or the build failed.
    bool loadCompute(const std::string& source, const std::string& name);
    /// The uniform's location, -1 when the program has none of that name.
    /// `uniformName` must not be null.
    int uniform(const char* uniformName);
    /// Sets a 4x4 matrix (16 floats, column by column); the program must be in use.
    void setMat4(const char* uniformName, const float* matrix);

private:
    void forgetLocations(const std::string& newName);
    void install(unsigned built);
};
