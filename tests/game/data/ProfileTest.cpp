// The profile file and the progression rules: the reader's defaults, stops and loadout check, the copy kept of
// a file read in part, 64-bit balances, levels, ranked tiers, the daily quests, pass rewards and a match result.

#include "game/data/Catalog.h"
#include "game/data/GameServices.h"
#include "game/data/MatchResult.h"
#include "game/data/Profile.h"
#include "game/data/Settings.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "store/Store.h"

#include <gtest/gtest.h>

namespace {

/// A store catalogue of a few items, one of them free.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::clear();
        Store::Catalogue& store = Store::catalogue();
        store = Store::Catalogue();
        for (const char* id : {"pick_royal", "glider_red", "banner_a", "wrap_gold", "pet_dog", "emote_wave"})
            store.addItem({id, "x", id});
        Store::Item free{"pick_free", "pickaxe", "Free"};
        free.free = true;
        store.addItem(free);
    }
    void TearDown() override { Store::catalogue() = Store::Catalogue(); }

    static tavrok::Profile read(const std::string& text, tavrok::Profile profile = {}) {
        profile.applyText(text);
        return profile;
    }
};

TEST_F(ProfileTest, EmptyObjectResetsNumbersKeepsTextsAndChecksTheLoadout) {
    tavrok::Profile before;
    before.level = 9;
    before.lastDaily = 5;
    before.premium = true;
    before.claimed = {"1_free"};
    before.quests.push_back({});
    before.wallet.balance = 77;
    before.pickaxe = "pick_free"; // free: kept
    before.glider = "glider_red"; // not owned: reset
    const tavrok::Profile after = read("{}", before);
    EXPECT_EQ(after.level, 1);
    EXPECT_EQ(after.lastDaily, -1);
    EXPECT_EQ(after.questDay, -1);
    EXPECT_FALSE(after.premium);
    EXPECT_TRUE(after.claimed.empty());
    EXPECT_TRUE(after.quests.empty());
    EXPECT_EQ(after.wallet.balance, 0);
    EXPECT_EQ(after.pickaxe, "pick_free");
    EXPECT_EQ(after.glider, "glider_classic");
    EXPECT_EQ(after.emotes[0], ""); // "emote_dance" is not owned here
    EXPECT_EQ(after.banner, "banner_default");
}

TEST_F(ProfileTest, WalletEmotesAndPassReadByTheirRules) {
    const tavrok::Profile p = read(R"({"bucks": -50, "owned": ["glider_red", "nope", 7, "glider_red", "emote_wave"],
        "glider": "glider_red", "emotes": ["emote_wave", "x", "", "", "", "", "y", "z"],
        "pass": {"premium": true, "claimed": ["1_free", 2, "3_premium"]},
        "quests": [{"id": "elim", "goal": 5, "prog": 2.9}, {}]})");
    EXPECT_EQ(p.wallet.balance, 0);
    EXPECT_EQ(p.wallet.owned, (std::vector<std::string>{"glider_red", "emote_wave"}));
    EXPECT_EQ(p.glider, "glider_red");
    EXPECT_EQ(p.emotes[0], "emote_wave");
    EXPECT_EQ(p.emotes[1], ""); // "x" is not owned
    EXPECT_TRUE(p.premium);
    EXPECT_EQ(p.claimed, (std::vector<std::string>{"1_free", "3_premium"}));
    ASSERT_EQ(p.quests.size(), 2u);
    EXPECT_EQ(p.quests[0].prog, 2);
    EXPECT_EQ(p.quests[1].goal, 1);

    tavrok::Profile kept;
    kept.emotes = {"a", "b", "c", "d", "e", "f"};
    Store::catalogue().items.clear(); // no loadout check without store items
    const tavrok::Profile two = read(R"({"emotes": ["emote_wave", "x"], "pickaxe": "lost"})", kept);
    EXPECT_EQ(two.emotes, (std::array<std::string, 6>{"emote_wave", "x", "c", "d", "e", "f"}));
    EXPECT_EQ(two.pickaxe, "lost");
}

TEST_F(ProfileTest, ReaderStopsAtAWrongTypeKeepingWhatCameBefore) {
    tavrok::Profile before;
    before.premium = true;
    before.claimed = {"5_free"};
    before.quests.push_back({"old", "Old", 1, 0, 0, false});
    before.wallet.owned = {"pet_dog"};
    before.pet = "pet_dog";
    struct Case {
        const char* text;
        int level;
        bool premium;
        size_t quests;
        const char* pet;
    };
    const Case cases[] = {
        {R"({"level": 4, "pass": true, "quests": []})", 4, true, 1, ""}, // the wallet was read: pet not owned
        {R"({"level": 4, "xp": "x", "pass": {}})", 4, true, 1, "pet_dog"},
        {R"({"level": 4, "emotes": "emote_wave", "pet": ""})", 4, true, 1, "pet_dog"},
        {R"({"level": 4, "bucks": "lots", "owned": []})", 4, true, 1, "pet_dog"},
        {R"({"level": 4, "quests": [{"id": "a"}, 3, {"id": "b"}]})", 4, false, 1, ""},
        {R"({"level": 4, "quests": [{"goal": "many"}]})", 4, false, 0, ""},
        {"[]", 1, true, 1, "pet_dog"},
        {"{broken", 1, true, 1, "pet_dog"},
    };
    for (const Case& c : cases) {
        tavrok::Profile profile = before;
        EXPECT_FALSE(profile.applyText(c.text)) << c.text;
        EXPECT_EQ(profile.level, c.level) << c.text;
        EXPECT_EQ(profile.premium, c.premium) << c.text;
        EXPECT_EQ(profile.quests.size(), c.quests) << c.text;
        EXPECT_EQ(profile.pet, c.pet) << c.text;
    }
    tavrok::Profile whole = before;
    EXPECT_TRUE(whole.applyText(R"({"level": 4})"));
}

TEST_F(ProfileTest, SaveAndLoadGiveTheSameProfile) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("KelmorTavrok_profile.json");
    tavrok::Profile profile;
    profile.level = 12;
    profile.xp = 340;
    profile.rp = 1234;
    profile.kills = 99;
    profile.lastDaily = 20000;
    profile.refreshDailyQuests(20000);
    profile.quests[1].prog = 2;
    profile.wallet.balance = 3'000'000'000;
    profile.wallet.owned = {"pet_dog", "emote_wave"};
    profile.wallet.equipped["x"] = "y";
    profile.pet = "pet_dog";
    profile.pickaxe = "pick_free";
    profile.emotes = {"emote_wave", "", "", "emote_wave"};
    profile.premium = true;
    profile.claimed = {"2_free", "1_premium"};
    profile.save(path);

    tavrok::Profile back;
    back.load(path);
    EXPECT_EQ(back.toText(), profile.toText());
    EXPECT_EQ(back.wallet.balance, 3'000'000'000);
    EXPECT_TRUE(back.wallet.equipped.empty());
    EXPECT_EQ(back.emotes[3], "emote_wave");
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));

    // A missing file changes nothing and runs no check.
    tavrok::Profile fresh;
    fresh.load(dir.file("absent.json"));
    EXPECT_EQ(fresh.pickaxe, "pick_vanguard");
    EXPECT_EQ(fresh.toText(), tavrok::Profile().toText());
}

TEST_F(ProfileTest, AFileReadInPartIsKeptAsideBeforeTheFirstSave) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("KelmorTavrok_profile.json");
    const std::string original = R"({"level": 30, "pass": true, "quests": [{"id": "elim"}]})";
    ASSERT_TRUE(TestSupport::writeFile(path, original));
    tavrok::Profile profile;
    profile.load(path);
    EXPECT_EQ(profile.level, 30);
    profile.save(path);
    EXPECT_EQ(TestSupport::readFile(path + ".bad"), original);
    EXPECT_EQ(TestSupport::countLogged("The profile " + path + " could not be read whole: a copy is kept as " + path +
                                       ".bad"),
              1);
    profile.level = 31;
    profile.save(path); // once only
    EXPECT_EQ(TestSupport::readFile(path + ".bad"), original);
    EXPECT_EQ(TestSupport::countLogged("could not be read whole"), 1);
}

TEST(Locker, EachCategoryEditsItsString) {
    tavrok::Settings settings;
    tavrok::Profile profile;
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "skin", 0), &settings.skin);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "wrap", 0), &profile.wrap);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "glider", 0), &profile.glider);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "banner", 0), &profile.banner);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "pet", 0), &profile.pet);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "emote", 9), &profile.emotes[5]);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "emote", -1), &profile.emotes[0]);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "emote", 3), &profile.emotes[3]);
    EXPECT_EQ(&tavrok::lockerSlot(settings, profile, "anything", 3), &profile.pickaxe);
}

TEST(Progression, LevelsAndRankedTiers) {
    tavrok::Profile profile;
    profile.xp = 700;
    EXPECT_EQ(profile.addXp(2500), 3);
    EXPECT_EQ(profile.xp, 200);
    EXPECT_EQ(profile.level, 4);
    EXPECT_EQ(profile.addXp(0), 0);
    EXPECT_EQ(profile.xp, 200);

    const std::pair<int, const char*> tiers[] = {
        {0, "BRONZE I"},     {133, "BRONZE I"},    {134, "BRONZE II"}, {267, "BRONZE III"}, {399, "BRONZE III"},
        {400, "SILVER I"},   {1200, "GOLD II"},    {2999, "DIAMOND III"}, {3000, "ELITE"}, {5499, "CHAMPION"},
        {5500, "KELMOR"},    {-20, "BRONZE I"},
    };
    for (const auto& [rp, name] : tiers)
        EXPECT_EQ(tavrok::rankedTierNameOf(rp), name) << rp;
    tavrok::Profile gold;
    gold.rp = 1000;
    EXPECT_EQ(tavrok::rankColour(gold), glm::vec4(1.0f, 0.8f, 0.2f, 1.0f));
    gold.rp = 9000;
    EXPECT_EQ(tavrok::rankColour(gold), glm::vec4(1.0f, 79 / 255.0f, 216 / 255.0f, 1.0f));

    EXPECT_EQ(tavrok::rankedPointsDelta(5, 30, 0), 0);
    EXPECT_EQ(tavrok::rankedPointsDelta(450, 30, 0), -10);
    EXPECT_EQ(tavrok::rankedPointsDelta(1000, 1, 3), 110);
    EXPECT_EQ(tavrok::matchXp(true, 1, 3), 2150);
    EXPECT_EQ(tavrok::matchXp(false, 10, 0), 700);
    EXPECT_EQ(tavrok::matchXp(false, 11, 1), 450);
}

TEST(Progression, DailyQuestsDependOnTheDayOnly) {
    const auto ids = [](int day) {
        tavrok::Profile profile;
        profile.refreshDailyQuests(day);
        std::vector<std::string> out;
        for (const tavrok::Quest& quest : profile.quests)
            out.push_back(quest.id);
        return out;
    };
    EXPECT_EQ(ids(0), (std::vector<std::string>{"top10", "elim", "damage"}));
    EXPECT_EQ(ids(20000), (std::vector<std::string>{"emote", "harvest", "ammo"}));
    tavrok::Profile profile;
    profile.refreshDailyQuests(0);
    EXPECT_EQ(profile.quests[0].text, "Finish in the top 10 (2 times)");
    EXPECT_EQ(profile.quests[2].text, "Deal 1000 damage to opponents");
    EXPECT_EQ(profile.quests[1].xp, 1500);

    // Progress completes once; two quests of one id both advance; another day rolls afresh.
    profile.quests.push_back(profile.quests[1]);
    profile.refreshDailyQuests(0); // four quests: rolled again
    ASSERT_EQ(profile.quests.size(), 3u);
    EXPECT_TRUE(profile.addQuestProgress("elim", 3, 0).empty());
    EXPECT_EQ(profile.addQuestProgress("elim", 4, 0), (std::vector<std::string>{"Eliminate 5 opponents"}));
    EXPECT_EQ(profile.quests[1].prog, 5);
    EXPECT_EQ(profile.xp, 500);
    EXPECT_EQ(profile.level, 2);
    EXPECT_TRUE(profile.addQuestProgress("elim", 9, 0).empty());
    profile.addQuestProgress("play", 1, 1);
    EXPECT_EQ(profile.questDay, 1);
    for (const tavrok::Quest& quest : profile.quests)
        EXPECT_EQ(quest.prog, quest.id == "play" ? 1 : 0) << quest.id;

    EXPECT_EQ(tavrok::dayNumberAt(86399), 0);
    EXPECT_EQ(tavrok::dayNumberAt(86400), 1);
    EXPECT_EQ(tavrok::hoursToNextDayAt(0), 24);
    EXPECT_EQ(tavrok::hoursToNextDayAt(86399), 1);
    EXPECT_EQ(tavrok::hoursToNextDayAt(3600 * 22 + 1), 2);
}

/// Records what the match result asks of the application.
struct Recorder : tavrok::GameServices {
    int saves = 0;
    std::vector<std::pair<std::string, glm::vec4>> notices;
    void saveProfile() override { ++saves; }
    void notify(const std::string& text, const glm::vec4& colour, float) override { notices.push_back({text, colour}); }
    void playSound(const std::string&, float, float) override {}
    void openAddress(const std::string&) override {}
};

TEST_F(ProfileTest, PassRewardsAndMatchResults) {
    tavrok::Catalog catalog;
    Store::catalogue().find("glider_red")->name = "Red Glider";
    catalog.passRewards = {{1, false, "glider_red", 0}, {1, true, "wrap_gold", 0}, {2, false, "", 300},
                           {2, false, "unknown_item", 0}};
    tavrok::Profile profile;
    profile.level = 2;
    EXPECT_EQ(tavrok::passRewardBanner(profile, catalog), "KELMOR PASS:  Red Glider  +300 K-Bucks");
    EXPECT_EQ(profile.claimed, (std::vector<std::string>{"1_free", "2_free"}));
    EXPECT_EQ(profile.wallet.balance, 300);
    EXPECT_EQ(profile.wallet.owned, (std::vector<std::string>{"glider_red"}));
    EXPECT_EQ(tavrok::passRewardBanner(profile, catalog), "");
    profile.premium = true;
    EXPECT_EQ(tavrok::passRewardBanner(profile, catalog), "KELMOR PASS:  wrap_gold");

    // A loss at place 30 with no eliminations in SILVER: rp 450 -> 440, 300 XP, no banner reason but the save.
    Recorder app;
    tavrok::Profile player;
    player.rp = 450;
    player.refreshDailyQuests(0);
    const tavrok::Catalog noPass;
    tavrok::recordMatchResult({false, 30}, player, noPass, app, 0);
    EXPECT_EQ(player.rp, 440);
    EXPECT_EQ(player.xp, 300);
    EXPECT_EQ(player.matches, 1);
    EXPECT_EQ(player.top10, 0);
    EXPECT_EQ(app.saves, 1);
    EXPECT_TRUE(app.notices.empty());

    // A win with 5 eliminations: the "elim" and "top10" quests advance; the quest banner in green.
    tavrok::MatchResult win;
    win.won = true;
    win.eliminations = 5;
    win.damageDealt = 1500.9f;
    tavrok::recordMatchResult(win, player, noPass, app, 0);
    EXPECT_EQ(player.wins, 1);
    EXPECT_EQ(player.top10, 1);
    EXPECT_EQ(player.kills, 5);
    EXPECT_EQ(player.rp, 440 + 100 + 50 - 10);
    ASSERT_EQ(app.notices.size(), 1u);
    EXPECT_EQ(app.notices[0].first, "QUEST COMPLETE: Eliminate 5 opponents");
    EXPECT_EQ(app.notices[0].second, glm::vec4(0.482f, 0.839f, 0.353f, 1.0f));
    EXPECT_TRUE(player.quests[2].done); // damage 1500 of 1000

    // Levels with pass rewards: the pass banner wins, in gold.
    tavrok::recordMatchResult({false, 5, 2}, player, catalog, app, 0);
    ASSERT_EQ(app.notices.size(), 2u);
    EXPECT_EQ(app.notices[1].first, "KELMOR PASS:  Red Glider  +300 K-Bucks");
    EXPECT_EQ(app.notices[1].second, glm::vec4(1.0f, 0.847f, 0.29f, 1.0f));
}

} // namespace
