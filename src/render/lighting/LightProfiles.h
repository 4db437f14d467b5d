#pragma once
/// Light profiles: how bright a local light is at each angle from its axis
/// (0 to 180 degrees), as tables of 256 samples normalised to a peak of 1.
/// The list always begins with six built-in shapes; the project's IES files
/// follow (load tells where they are found, parseIes how they are read). All
/// tables together form one small float texture, one row per profile, that
/// the renderer samples.
///
/// Process-wide state without locks: every function runs on the thread that
/// owns the GL context (texture and releaseTexture need it current). The
/// returned references stay valid until the next load.

#include <array>
#include <string>
#include <string_view>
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
/// Rebuilds the list (the accessors call this when needed): the built-ins,
/// then the ".ies" files (any case of the extension) of the engine's
/// "assets/ies" folder (unless the engine folder is the content root), the
/// content root's "assets/ies" and its content folder's "IES", each folder
/// sorted by path, without subfolders. A file becomes "<stem> (.ies)"; a name
/// already in the list is skipped, the list ends at kMaxProfiles, and a file
/// that does not parse is logged ("LogRender") and skipped.
void load();

/// Reads an IES (LM-63) file, the whole text, into 256 samples normalised to
/// a peak of 1: the candela values averaged over the horizontal planes and
/// resampled over the vertical angles, dark outside the measured range. Only
/// type C photometry, 2 to 4096 vertical and 1 to 4096 horizontal angles and
/// TILT=NONE or TILT=INCLUDE are read. False with the reason in `error`
/// otherwise; `samples` is then of no use. Pure; any thread.
bool parseIes(std::string_view text, Table& samples, std::string& error);

} // namespace LightProfiles
