// The K-Bucks store window over the lobby: the packs, the store account's
// sign-in by e-mail and code, gift codes and sign-out. Every button is one
// operation of the store client, which reports in one status line. In an
// automated run without a store server (KELMOR_STORE_SERVER unset) the packs
// are free: a press credits the pack at once and saves the profile.

#include "game/front/lobby/LobbyCommon.h"

#include "core/Log.h"
#include "game/bucks/BucksClient.h"
#include "store/Store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavrok {

using namespace lobby;

void TavrokApp::drawBucksStore(float /*width*/, float /*height*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    ui::hoverBlocked = false;
    const bool testPath = automated() && std::getenv("KELMOR_STORE_SERVER") == nullptr;
    const float W = ui::refWidth;
    const float H = ui::refHeight;
    const std::vector<BucksPack>& packs = catalog.bucksPacks;
    const float WW = std::max(1100.0f, 266.0f * static_cast<float>(packs.size()) + 44);
    const float X = (W - WW) / 2;
    const float Y = (H - 720) / 2;
    ui::fillRect(dl, 0, 0, W, H, {0, 0, 0, 0.75f}, 0);
    ui::fillRect(dl, X, Y, WW, 720, {0.063f, 0.063f, 0.078f, 0.98f}, 18);
    ui::fillRect(dl, X, Y, WW, 5, ui::gold, 0);
    ui::textLeft(dl, font, "KELMOR BUCKS", 40, X + 30, Y + 22, ui::white);
    const std::string have = "YOU HAVE  " + Store::formatAmount(profile.wallet.balance);
    ui::goldText(dl, font, have, 22, X + WW - 100, Y + 36, ui::AlignRight);
    const float haveLeft = X + WW - 100 - ui::textWidth(font, have, 22);
    drawIcon(*this, dl, "bucks", haveLeft - 6 - 34, Y + 30, haveLeft - 6, Y + 64);
    if (ui::button(dl, font, "X", X + WW - 86, Y + 20, 56, 52, 28, ui::darkButton, ui::white)) {
        bucksStoreOpen = false;
        return;
    }

    const bool signedIn = bucksClient && !bucksClient->token.empty();
    const bool idle = !bucksClient || bucksClient->pending == 0;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        const BucksPack& pack = packs[i];
        const float cx = X + 30 + 266.0f * static_cast<float>(i);
        const float cy = Y + 96;
        const bool isHovered = ui::hovered(cx, cy, 250, 330);
        verticalGradient(dl, cx, cy, 250, 330, {0.165f, 0.063f, 0.282f, 1},
                         isHovered ? ui::Colour{0.541f, 0.227f, 0.816f, 1} : ui::Colour{0.416f, 0.165f, 0.659f, 1});
        const auto badge = [&](const char* text, const ui::Colour& fill) {
            ui::fillRect(dl, cx + 125 - 70, cy - 14, 140, 28, fill, 8);
            ui::textCentred(dl, font, text, 16, cx + 125, cy - 9, ui::darkText);
        };
        if (i == 1)
            badge("POPULAR", ui::gold);
        if (i + 1 == packs.size())
            badge("BEST VALUE", ui::goodGreen);
        const float side = 74 + 16.0f * static_cast<float>(i);
        drawIcon(*this, dl, "bucks", cx + 125 - side / 2, cy + 80 - side / 2, cx + 125 + side / 2, cy + 80 + side / 2);
        ui::textCentred(dl, font, Store::formatAmount(pack.bucks), 42, cx + 125, cy + 150, ui::white);
        ui::textCentred(dl, font, "KELMOR BUCKS", 16, cx + 125, cy + 198, ui::withAlpha(ui::white, 0.75f));
        const ui::Colour priceFill{0.91f, 0.725f, 0.137f, 1};
        if (testPath) {
            if (ui::button(dl, font, "GET  -  FREE", cx + 14, cy + 330 - 66, 222, 52, 20, priceFill, ui::darkText)) {
                profile.wallet.addBalance(pack.bucks);
                profile.save(profilePath);
                playUi("reward", 0.8f);
                notify("+" + Store::formatAmount(pack.bucks) + " K-Bucks", vec4Of(ui::gold));
                Log::print(0, "LogGame", "Kelmor Bucks: +%d (test build pack) -> %lld", pack.bucks,
                           static_cast<long long>(profile.wallet.balance));
            }
        } else {
            char label[48];
            std::snprintf(label, sizeof label, "EUR %.2f", static_cast<double>(pack.eur));
            if (ui::enabledButton(dl, font, label, cx + 14, cy + 330 - 66, 222, 52, 24, priceFill, signedIn && idle,
                                  ui::darkText))
                bucksClient->buy(static_cast<int32_t>(i));
        }
    }

    const float P = (WW - 76) / 2;
    const float L = X + 50;
    const float G = X + 66 + P;
    const float F = Y + 550;
    ui::fillRect(dl, X + 30, Y + 460, P, 230, ui::withAlpha(ui::white, 0.04f), 12);
    ui::fillRect(dl, X + 46 + P, Y + 460, P, 230, ui::withAlpha(ui::white, 0.04f), 12);
    ui::textLeft(dl, font, "KELMOR ID", 22, L, Y + 478, ui::white);
    if (!bucksClient) {
        ui::textLeft(dl, font, "The Kelmor Store is not reachable from this game.", 16, L, Y + 518,
                     ui::withAlpha(ui::white, 0.6f));
    } else if (signedIn) {
        ui::textLeft(dl, font, "Signed in as " + bucksClient->email, 19, L, Y + 522, ui::goodGreen);
        ui::textLeft(dl, font, "Payments by Stripe. Your Bucks come to this game after you pay.", 16, L, Y + 558,
                     ui::withAlpha(ui::white, 0.6f));
        if (ui::button(dl, font, "SIGN OUT", L, Y + 598, 160, 46, 18, ui::darkButton, ui::white))
            bucksClient->signOut();
    } else if (!bucksClient->codeSent) {
        ui::textLeft(dl, font, "Sign in to buy: the same Kelmor ID as the Kelmor Store.", 16, L, Y + 518,
                     ui::withAlpha(ui::white, 0.6f));
        const bool entered = ui::textField(dl, font, "bucksmail", bucksClient->emailInput,
                                           sizeof bucksClient->emailInput, "Your e-mail", L, F, P - 210);
        const bool pressed =
            ui::enabledButton(dl, font, "SEND CODE", L + P - 200, F, 160, 52, 19, ui::gold, idle, ui::darkText);
        if ((pressed || entered) && idle)
            bucksClient->signInStart();
    } else {
        ui::textLeft(dl, font, "The code was sent to " + bucksClient->email, 16, L, Y + 518,
                     ui::withAlpha(ui::white, 0.7f));
        const bool entered = ui::textField(dl, font, "buckscode", bucksClient->codeInput, sizeof bucksClient->codeInput,
                                           "6-digit code", L, F, P - 210);
        const bool pressed =
            ui::enabledButton(dl, font, "SIGN IN", L + P - 200, F, 160, 52, 19, ui::gold, idle, ui::darkText);
        if ((pressed || entered) && idle)
            bucksClient->signInVerify();
        if (ui::button(dl, font, "ANOTHER E-MAIL", L, Y + 614, 200, 40, 15, ui::darkButton, ui::white))
            bucksClient->codeSent = false;
    }

    ui::textLeft(dl, font, "GIFT CODE", 22, G, Y + 478, ui::white);
    ui::textLeft(dl, font, "Got a code from a friend? Type it here.", 16, G, Y + 518, ui::withAlpha(ui::white, 0.6f));
    if (bucksClient) {
        const bool entered = ui::textField(dl, font, "bucksgift", bucksClient->giftInput, sizeof bucksClient->giftInput,
                                           "QB-XXXX-XXXX-XXXX", G, F, P - 210);
        const bool pressed = ui::enabledButton(dl, font, "REDEEM", G + P - 200, F, 160, 52, 19, ui::goodGreen,
                                               signedIn && idle, ui::darkText);
        if ((pressed || entered) && signedIn && idle)
            bucksClient->redeem();
    }
    if (!signedIn)
        ui::textLeft(dl, font, "Sign in first (left).", 15, G, Y + 614, ui::withAlpha(ui::white, 0.5f));
    if (testPath)
        ui::textLeft(dl, font, "Test build: the packs are free here.", 16, X + 30, Y + 694, ui::withAlpha(ui::white, 0.5f));
    if (bucksClient && !bucksClient->status.empty()) {
        if (bucksClient->pending > 0)
            ui::textCentred(dl, font, bucksClient->status, 18, X + WW / 2, Y + 438, ui::withAlpha(ui::white, 0.8f));
        else
            ui::goldText(dl, font, bucksClient->status, 18, X + WW / 2, Y + 438, ui::AlignCentre);
    }
}

} // namespace tavrok
