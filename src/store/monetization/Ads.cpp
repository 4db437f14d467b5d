// Ads: the provider behind the module, the results of finished ads and the sandbox's placeholder drawing.
//
// Every finished full-screen ad comes back through the `done` callback that `show` hands the provider. That
// callback makes the result record, pays a completed rewarded ad into the local wallet (and saves it), logs one
// line and queues the record; the script layer takes the queue every tick. The sandbox is the only provider
// built in: it counts an open ad down in `tick`, and in `draw` paints a banner strip, a dimmed view with a panel,
// and a close box whose click ends the ad early. Replacing the sandbox (reset, setProvider) drops its open ad
// without calling its callback.

#include "store/monetization/Ads.h"

#include "core/Log.h"
#include "store/Store.h"

#include <imgui.h>
#include <imgui_internal.h> // the draw list's shared data: whether it has a font
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Ads {
namespace {

struct AdsState {
    std::int64_t reward = 0;
    SandboxSettings sandbox;
    std::vector<Result> results;
    std::unique_ptr<Provider> provider;
};

AdsState& adsState() {
    static AdsState state;
    return state;
}

class Sandbox final : public Provider {
public:
    std::string name() const override { return "Sandbox"; }
    bool available() const override { return true; }
    bool ready(Format) const override { return sandboxSettings().adFill; }

    bool show(Format format, const std::string& placement, std::function<void(bool)> done) override {
        if (showing_ || !sandboxSettings().adFill || format == Format::Banner)
            return false;
        format_ = format;
        showing_ = true;
        placement_ = placement;
        remaining_ = std::max(sandboxSettings().adSeconds, 0.0f);
        done_ = std::move(done);
        return true;
    }

    void showBanner(const std::string& position) override {
        bannerVisible_ = sandboxSettings().adFill;
        bannerTop_ = position == "top";
    }
    void hideBanner() override { bannerVisible_ = false; }
    bool showing() const override { return showing_; }
    void close() override { finish(false); }

    void tick(float dt) override {
        if (!showing_)
            return;
        remaining_ -= dt;
        if (remaining_ <= 0.0f)
            finish(true);
    }

    void draw(ImDrawList* list, float x, float y, float width, float height) override {
        if (list == nullptr)
            return;
        list->PushClipRect(ImVec2(x, y), ImVec2(x + width, y + height), true);
        drawOverlay(*list, x, y, width, height);
        list->PopClipRect();
    }

private:
    void finish(bool completed) {
        if (!showing_)
            return;
        showing_ = false;
        std::function<void(bool)> done = std::move(done_);
        done_ = nullptr;
        if (done)
            done(completed);
    }

    /// Text in the list's current font; nothing outside a frame, where the list has no font to draw with.
    static void drawAdText(ImDrawList& list, ImVec2 at, ImU32 colour, const char* text) {
        if (list._Data != nullptr && list._Data->Font != nullptr)
            list.AddText(at, colour, text);
    }

    void drawOverlay(ImDrawList& list, float x, float y, float w, float h) {
        const ImU32 light = IM_COL32(235, 235, 240, 255);
        const ImU32 grey = IM_COL32(170, 172, 180, 255);
        const ImU32 panel = IM_COL32(58, 60, 66, 235);
        if (bannerVisible_) {
            const float strip = std::max(40.0f, 0.07f * h);
            const float top = bannerTop_ ? y : y + h - strip;
            list.AddRectFilled(ImVec2(x, top), ImVec2(x + w, top + strip), panel);
            drawAdText(list, ImVec2(x + 12, top + strip / 2 - 7), light,
                         "TEST BANNER (sandbox) - no ad network is connected");
        }
        if (!showing_)
            return;
        list.AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), IM_COL32(0, 0, 0, 170));
        const ImVec2 p(x + 0.1f * w, y + 0.2f * h);
        const ImVec2 q(x + 0.9f * w, y + 0.8f * h);
        list.AddRectFilled(p, q, panel, 10.0f);
        char text[160];
        std::snprintf(text, sizeof text, "TEST AD (sandbox): %s%s%s", formatName(format_).c_str(),
                      placement_.empty() ? "" : " - ", placement_.c_str());
        drawAdText(list, ImVec2(p.x + 20, p.y + 20), light, text);
        drawAdText(list, ImVec2(p.x + 20, p.y + 44), grey,
                     "No ad network is connected: players of a released game never see this.");
        const float seconds = std::ceil(remaining_) > 0.0f ? std::ceil(remaining_) : 0.0f;
        std::snprintf(text, sizeof text, "Ends in %.0f s%s", static_cast<double>(seconds),
                      format_ == Format::Rewarded ? " - close it before and there is no reward" : "");
        drawAdText(list, ImVec2(p.x + 20, p.y + 68), grey, text);
        const ImVec2 boxMin(q.x - 34, p.y + 10);
        const ImVec2 boxMax(q.x - 10, p.y + 34);
        list.AddRect(boxMin, boxMax, light, 3.0f, 0, 1.5f);
        list.AddLine(ImVec2(boxMin.x + 6, boxMin.y + 6), ImVec2(boxMax.x - 6, boxMax.y - 6), light, 1.5f);
        list.AddLine(ImVec2(boxMax.x - 6, boxMin.y + 6), ImVec2(boxMin.x + 6, boxMax.y - 6), light, 1.5f);
        if (ImGui::GetCurrentContext() != nullptr && ImGui::IsMouseClicked(0)) {
            const ImVec2 mouse = ImGui::GetIO().MousePos;
            if (mouse.x >= boxMin.x && mouse.x <= boxMax.x && mouse.y >= boxMin.y && mouse.y <= boxMax.y)
                finish(false);
        }
    }

    bool showing_ = false;
    bool bannerVisible_ = false;
    bool bannerTop_ = false;
    Format format_ = Format::Interstitial;
    std::string placement_;
    float remaining_ = 0.0f;
    std::function<void(bool)> done_;
};

/// The end of one full-screen ad: pays a completed rewarded ad, logs it and queues its record.
void finishAd(Format format, const std::string& placement, bool completed) {
    AdsState& state = adsState();
    Result result{format, placement, completed, 0};
    std::string suffix;
    if (format == Format::Rewarded && completed && state.reward > 0) {
        result.reward = state.reward;
        Store::localWallet().addBalance(state.reward);
        Store::saveLocalWallet();
        suffix = ", rewarded " + std::to_string(state.reward);
    }
    Log::print(0, "LogGame", "Ads (%s): %s %s%s", provider().name().c_str(), formatName(format).c_str(),
               completed ? "shown to the end" : "closed early", suffix.c_str());
    state.results.push_back(std::move(result));
}

} // namespace

Provider& provider() {
    AdsState& state = adsState();
    if (!state.provider)
        state.provider = makeSandbox();
    return *state.provider;
}

void setProvider(std::unique_ptr<Provider> replacement) {
    adsState().provider = replacement ? std::move(replacement) : makeSandbox();
}

std::unique_ptr<Provider> makeSandbox() {
    return std::make_unique<Sandbox>();
}

SandboxSettings& sandboxSettings() {
    return adsState().sandbox;
}

std::int64_t rewardCurrency() {
    return adsState().reward;
}

void configure(const nlohmann::json& settings) {
    AdsState& state = adsState();
    state.reward = 0;
    state.sandbox = SandboxSettings();
    static const nlohmann::json kEmpty = nlohmann::json::object();
    const nlohmann::json* block = &kEmpty;
    if (settings.is_object()) {
        const auto found = settings.find("monetization");
        if (found != settings.end() && found->is_object())
            block = &*found;
    }
    if (const auto ads = block->find("ads"); ads != block->end() && ads->is_object()) {
        if (const auto reward = ads->find("rewardCurrency"); reward != ads->end()) {
            if (!reward->is_number())
                (void)reward->get<double>(); // the library's type error, as for every other wrongly typed key
            state.reward = Store::nonNegativeAmount(*reward);
        }
    }
    if (const auto sandbox = block->find("sandbox"); sandbox != block->end() && sandbox->is_object()) {
        if (const auto seconds = sandbox->find("adSeconds"); seconds != sandbox->end())
            state.sandbox.adSeconds = std::clamp(seconds->get<float>(), 0.0f, 60.0f);
        if (const auto fill = sandbox->find("adFill"); fill != sandbox->end())
            state.sandbox.adFill = fill->get<bool>();
    }
}

bool ready(Format format) {
    Provider& current = provider();
    return current.available() && current.ready(format);
}

bool show(Format format, const std::string& placement) {
    Provider& current = provider();
    if (!current.available())
        return false;
    return current.show(format, placement,
                        [format, placement](bool completed) { finishAd(format, placement, completed); });
}

void showBanner(const std::string& position) {
    provider().showBanner(position);
}

void hideBanner() {
    provider().hideBanner();
}

bool showing() {
    return provider().showing();
}

void tick(float dt) {
    provider().tick(dt);
}

void draw(ImDrawList* list, float x, float y, float width, float height) {
    provider().draw(list, x, y, width, height);
}

std::vector<Result> takeResults() {
    std::vector<Result> results = std::move(adsState().results);
    adsState().results.clear();
    return results;
}

void reset() {
    AdsState& state = adsState();
    state.results.clear();
    if (state.provider && state.provider->name() != "Sandbox")
        return;
    state.provider = makeSandbox();
}

std::string formatName(Format format) {
    switch (format) {
    case Format::Banner:
        return "banner";
    case Format::Rewarded:
        return "rewarded";
    default:
        return "interstitial";
    }
}

bool parseFormat(const std::string& text, Format& format) {
    if (text == "banner")
        format = Format::Banner;
    else if (text == "interstitial")
        format = Format::Interstitial;
    else if (text == "rewarded")
        format = Format::Rewarded;
    else
        return false;
    return true;
}

} // namespace Ads
