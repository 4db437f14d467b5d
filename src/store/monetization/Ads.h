#pragma once
/// Advertisements: a banner along an edge of the game view, full-screen interstitials and rewarded ads that pay
/// the local player's store wallet when watched to the end. An `Ads::Provider` stands for an ad network; the only
/// one built in is the sandbox, which draws placeholder ads with Dear ImGui so that a game's ad flow can be tried
/// without a network. A game may install its own with `setProvider`.
///
/// Process-wide state without a lock: every function runs on the thread that runs the game's scripts and draws
/// the frame. A host that wants the ads seen calls `Ads::draw` after drawing the game view, with its draw list
/// and the view's rectangle; without it an ad still counts down through `Ads::tick`.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ImDrawList;

namespace Ads {

enum class Format : std::int32_t { Banner = 0, Interstitial = 1, Rewarded = 2 };

/// How one full-screen ad ended.
struct Result {
    Format format = Format::Interstitial;
    std::string placement; ///< the game's name for where the ad was asked for; may be empty
    bool completed = false; ///< shown to the end (false: closed early)
    std::int64_t reward = 0; ///< currency paid for it
};

struct SandboxSettings {
    float adSeconds = 2.0f; ///< seconds a sandbox ad runs, 0 to 60
    bool adFill = true; ///< false: the sandbox refuses every ad and hides its banner
};

/// An ad network behind the module.
class Provider {
public:
    virtual ~Provider() = default;
    virtual std::string name() const = 0;
    virtual bool available() const = 0;
    virtual bool ready(Format format) const = 0;
    /// Starts a full-screen ad; when it returns true, `done` is called once later with whether the ad was
    /// completed; when false, never.
    virtual bool show(Format format, const std::string& placement, std::function<void(bool)> done) = 0;
    virtual void showBanner(const std::string& position) = 0;
    virtual void hideBanner() = 0;
    virtual bool showing() const = 0;
    /// Ends the open full-screen ad early.
    virtual void close() = 0;
    virtual void tick(float dt) = 0;
    /// Draws what the provider shows itself into the list (may be null) over the game view's rectangle.
    virtual void draw(ImDrawList* list, float x, float y, float width, float height) = 0;
};

/// The current provider; installs a sandbox first when there is none.
Provider& provider();
/// Installs the provider, or a new sandbox when the pointer is empty; destroys the previous one.
void setProvider(std::unique_ptr<Provider> provider);
std::unique_ptr<Provider> makeSandbox();
SandboxSettings& sandboxSettings();
/// The currency paid per completed rewarded ad (never negative).
std::int64_t rewardCurrency();
/// Reads the reward and the sandbox settings from the project's "Settings" object ("monetization"."ads" and
/// "monetization"."sandbox"). A key of the wrong JSON type ends the read there with the JSON library's type
/// error; what was read before it stays set.
void configure(const nlohmann::json& settings);
bool ready(Format format);
/// Starts a full-screen ad; its end is logged, paid when rewarded, and queued for takeResults.
bool show(Format format, const std::string& placement);
void showBanner(const std::string& position);
void hideBanner();
bool showing();
void tick(float dt);
/// Draws the provider's banner and ad; call after the game view with its rectangle (draw-list coordinates).
void draw(ImDrawList* list, float x, float y, float width, float height);
/// The ads that ended since the last call, in the order they ended.
std::vector<Result> takeResults();
/// Empties the result queue; a provider other than the sandbox stays, else a new sandbox replaces the old one
/// (an ad it had open ends unreported).
void reset();
/// "banner" for Banner, "rewarded" for Rewarded, "interstitial" for every other value.
std::string formatName(Format format);
/// Accepts exactly "banner", "interstitial" and "rewarded".
bool parseFormat(const std::string& text, Format& format);

} // namespace Ads
