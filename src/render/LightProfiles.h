#pragma once
/// Light profiles: how bright a local light is at each angle from its axis
/// (0 to 180 degrees), as tables of 256 samples normalised to a peak of 1.
/// The list always begins with six built-in shapes; the project's IES files
/// follow. All tables together form one small float texture, one row per
/// profile, that the renderer samples.
///
/// Process-wide state without locks: every function runs on the thread that
/// owns the GL context (texture and releaseTexture need it current). The
/// returned references stay valid until the next load.

#include <array>
#include <string>
#include <vector>

namespace LightProfiles {

inline constexpr int kSamples = 256; ///< samples per table: sample j is at j * 180 / 255 degrees
inline constexpr int kMaxProfiles = 32; ///< texture rows

using Table = std::array<float, kSamples>;

/// One built-in profile.
struct BuiltIn {
    const char* name;
    float (*intensity)(float degrees); ///< relative intensity at an angle from the axis
};

/// The six built-ins in their fixed order.
extern const std::array<BuiltIn, 6> kBuiltIns;

/// The folder under which the IES library is searched; marks the list stale.
void setContentRoot(const std::string& folder);
const std::vector<std::string>& names();
/// The row of the first profile of exactly that name; -1 for none (an empty
/// name answers -1 without loading).
int indexOf(const std::string& name);
/// The profile's samples, or 256 ones for an index out of range.
const Table& table(int index);
/// Raised by one at the end of every load.
int generation();
/// The 256 x 32 GL_R16F profile texture, created or refilled when needed.
unsigned texture();
/// Deletes the texture; the list stays loaded.
void releaseTexture();
/// Rebuilds the list (the accessors call this when needed).
void load();

} // namespace LightProfiles
