// The game catalogue and cosmetics over a small content folder written by each test: the built-in tables, the
// pass file, the store's outfits and emotes with the retiring of items whose files are missing, and the looks
// of pets and wraps.

#include "game/data/Catalog.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using TestSupport::writeFile;

/// A content folder with "assets/tavrok/..." and "Config/"; the catalogue's asset root is its "assets".
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::clear();
        tavrok::emoteClipNames() = {"emote_dance", "emote_wave", "dance_disco", "emote_nod"};
    }
    void TearDown() override { Store::catalogue() = Store::Catalogue(); }

    std::string root() const { return (dir.path() / "assets").string(); }
    void touch(const std::string& relative) { ASSERT_TRUE(writeFile(dir.path() / "assets/tavrok" / relative, "x")); }
    void writeStore(const std::string& items) {
        ASSERT_TRUE(writeFile(dir.path() / "Config/Store.json",
                              R"({"categories": [{"type": "pickaxe", "title": "PICKAXES"},
                                  {"type": "glider", "title": "GLIDERSS"}, {"type": "wrap", "title": "Wraps"}],
                                  "items": [)" + items + "]}"));
    }
    void writePass(const std::string& text) { ASSERT_TRUE(writeFile(dir.path() / "Config/KelmorPass.json", text)); }
    tavrok::Catalog loaded() {
        tavrok::Catalog catalog;
        catalog.load(root());
        return catalog;
    }

    TestSupport::TempDir dir;
};

TEST_F(CatalogTest, WeaponAndItemTablesHoldTheBalanceNumbers) {
    writeStore("");
    const tavrok::Catalog catalog = loaded();
    ASSERT_EQ(catalog.weapons.size(), 12u);
    ASSERT_EQ(catalog.items.size(), 5u);
    const char* order[] = {"ar",  "smg",      "shotgun",     "sniper",   "pistol",   "rocket",
                           "revolver", "dmr", "burst_ar", "tac_shotgun", "drum_gun", "launcher"};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(catalog.weapons[i].id, order[i]);

    const tavrok::WeaponDef* sniper = catalog.findWeapon("sniper");
    ASSERT_NE(sniper, nullptr);
    EXPECT_FLOAT_EQ(tavrok::falloffEndOf(*sniper), 1810.0f);
    EXPECT_FLOAT_EQ(tavrok::falloffEndOf(*catalog.findWeapon("dmr")), 400.0f);
    EXPECT_TRUE(sniper->scoped);
    EXPECT_EQ(sniper->dropRarities, (std::vector<int>{2, 3, 4}));

    const tavrok::WeaponDef& shotgun = *catalog.findWeapon("shotgun");
    EXPECT_FLOAT_EQ(shotgun.damageCap[5], 236.0f);
    EXPECT_FLOAT_EQ(shotgun.damage[1], 9.2f);
    EXPECT_EQ(shotgun.pellets, 10);
    EXPECT_FLOAT_EQ(shotgun.supportHeightNear, -0.03f);
    const tavrok::WeaponDef& smg = *catalog.findWeapon("smg");
    EXPECT_EQ(smg.magazine[2], 20);
    EXPECT_EQ(smg.magazine[3], 26);
    EXPECT_FLOAT_EQ(smg.reloadTime[5], 1.275f);
    EXPECT_FLOAT_EQ(smg.gripOffset.x, 0.03f);
    const tavrok::WeaponDef& burst = *catalog.findWeapon("burst_ar");
    EXPECT_EQ(burst.burstCount, 3);
    EXPECT_TRUE(burst.automatic);
    EXPECT_FLOAT_EQ(burst.supportReachFar, 0.31f); // the shared ar.glb model
    const tavrok::WeaponDef& launcher = *catalog.findWeapon("launcher");
    EXPECT_TRUE(launcher.projectile && launcher.arcing);
    EXPECT_FLOAT_EQ(launcher.blastRadius, 3.6f);
    EXPECT_EQ(launcher.icon, "w_rocket");
    EXPECT_EQ(launcher.shotSound, "shot_shotgun");
    EXPECT_FLOAT_EQ(launcher.holdOffset, 0.1f);
    EXPECT_TRUE(catalog.findWeapon("revolver")->oneHanded);
    EXPECT_EQ(catalog.findWeapon("revolver")->icon, "w_pistol");
    EXPECT_FLOAT_EQ(catalog.findWeapon("pistol")->supportReachFar, 0.05f);

    const tavrok::ItemDef* grenade = catalog.findItem("grenade");
    ASSERT_NE(grenade, nullptr);
    EXPECT_FLOAT_EQ(grenade->blastDamage, 100.0f);
    EXPECT_FLOAT_EQ(grenade->fuseTime, 1.8f);
    EXPECT_EQ(grenade->icon, "c_grenade");
    EXPECT_FLOAT_EQ(catalog.findItem("bandages")->useTime, 3.5f);
    EXPECT_FLOAT_EQ(catalog.findItem("medkit")->blastDamage, 0.0f);
    EXPECT_EQ(catalog.ammoPerPickup.at("light"), 36);
    EXPECT_EQ(catalog.ammoPerPickup.at("rockets"), 2);
    EXPECT_EQ(catalog.ammoPerPickup.size(), 5u);

    for (const char* id : {"", "AR", "ar "})
        EXPECT_EQ(catalog.findWeapon(id), nullptr) << id;
    EXPECT_EQ(catalog.findItem("ar"), nullptr);
}

TEST(Rarity, NamesAndColoursClampTheIndex) {
    EXPECT_STREQ(tavrok::rarityName(-3), "COMMON");
    EXPECT_STREQ(tavrok::rarityName(3), "EPIC");
    EXPECT_STREQ(tavrok::rarityName(9), "MYTHIC");
    EXPECT_EQ(tavrok::rarityColor(-3), tavrok::rarityColor(0));
    EXPECT_EQ(tavrok::rarityColor(9), glm::vec4(1.0f, 0.847f, 0.29f, 1.0f));
}

TEST_F(CatalogTest, PassFileReplacesOnlyTheKeysItNames) {
    writeStore("");
    struct Case {
        const char* text;
        int price;
        size_t rewards;
        size_t packs;
    };
    const Case cases[] = {
        {R"({"price": 500})", 500, 0, 0},
        {"not json", 400, 0, 0},
        {"[1, 2]", 400, 0, 0},
        {R"({"rewards": [{"level": 3}, {"level": 4, "track": "Premium", "id": "glider_x"},
             {"level": 5, "track": "premium", "bucks": 300}, 7],
            "packs": [{"bucks": 1000, "eur": 9.99}, {"bucks": 2000}]})",
         400, 3, 2},
    };
    for (const Case& c : cases) {
        writePass(c.text);
        const tavrok::Catalog catalog = loaded();
        EXPECT_EQ(catalog.passPrice, c.price) << c.text;
        EXPECT_EQ(catalog.passName, "SEASON 1");
        EXPECT_EQ(catalog.passLevels, 100);
        EXPECT_EQ(catalog.passXpPerLevel, 1000);
        EXPECT_EQ(catalog.passRewards.size(), c.rewards) << c.text;
        EXPECT_EQ(catalog.bucksPacks.size(), c.packs) << c.text;
    }
    const tavrok::Catalog catalog = loaded();
    EXPECT_FALSE(catalog.passRewards[0].premium);
    EXPECT_EQ(catalog.passRewards[0].level, 3);
    EXPECT_FALSE(catalog.passRewards[1].premium); // "Premium" differs in case: free track
    EXPECT_TRUE(catalog.passRewards[2].premium);
    EXPECT_EQ(catalog.passRewards[2].bucks, 300);
    EXPECT_EQ(catalog.findPassReward(5, true), &catalog.passRewards[2]);
    EXPECT_EQ(catalog.findPassReward(5, false), nullptr);
    EXPECT_EQ(catalog.bucksPacks[0].bucks, 1000);
    EXPECT_FLOAT_EQ(catalog.bucksPacks[0].eur, 9.99f);
    EXPECT_FLOAT_EQ(catalog.bucksPacks[1].eur, 0.0f);
}

TEST_F(CatalogTest, OutfitsAreTheReadySkinsAndMissingFilesRetireTheItem) {
    // No store file at all: the Error line and the default outfit alone.
    tavrok::Catalog bare = loaded();
    ASSERT_EQ(bare.outfits.size(), 1u);
    EXPECT_EQ(bare.outfits[0].id, "hero_vanguard");
    EXPECT_EQ(bare.outfits[0].rarity, 3);
    EXPECT_EQ(TestSupport::countLogged("The Item Shop's catalogue is missing: "), 1);
    EXPECT_EQ(bare.emotes.size(), 8u);
    EXPECT_TRUE(bare.emoteMusic.empty());

    touch("characters/hero_ready.glb");
    writeStore(R"({"id": "hero_ready", "type": "skin", "name": "Ready", "set": "S", "rarity": 2},
                  {"id": "hero_missing", "type": "skin"},
                  {"id": "hero_free", "type": "skin", "free": true},
                  {"id": "pick_default", "type": "pickaxe"},
                  {"id": "pick_gone", "type": "pickaxe"})");
    Log::clear();
    const tavrok::Catalog catalog = loaded();
    ASSERT_EQ(catalog.outfits.size(), 1u);
    EXPECT_EQ(catalog.outfits[0].id, "hero_ready");
    EXPECT_EQ(catalog.outfits[0].set, "S");
    EXPECT_EQ(catalog.outfits[0].rarity, 2);
    const Store::Catalogue& store = Store::catalogue();
    EXPECT_TRUE(store.find("hero_missing")->retired);
    EXPECT_FALSE(store.find("hero_free")->retired); // free items stay
    EXPECT_FALSE(store.find("pick_default")->retired);
    EXPECT_TRUE(store.find("pick_gone")->retired);
    EXPECT_EQ(TestSupport::countLogged("Item Shop: 5 items in the catalogue, 2 of them wait for their models or clips"),
              1);

    writeStore(R"({"id": "hero_missing", "type": "skin"})");
    EXPECT_EQ(loaded().outfits[0].id, "hero_vanguard");
}

TEST_F(CatalogTest, StoreEmotesJoinTheEmoteListOnceWithTheirMusic) {
    writeStore(R"({"id": "emote_disco", "type": "emote", "data": {"anim": "dance_disco", "music": "disco"}},
                  {"id": "emote_disco2", "type": "emote", "data": {"anim": "dance_disco", "music": "groove"}},
                  {"id": "emote_wave", "type": "emote"},
                  {"id": "emote_lost", "type": "emote", "data": {"anim": "dance_lost"}})");
    const tavrok::Catalog catalog = loaded();
    ASSERT_EQ(catalog.emotes.size(), 10u);
    EXPECT_EQ(catalog.emotes[8], "dance_disco");
    EXPECT_EQ(catalog.emotes[9], "dance_lost");
    ASSERT_EQ(catalog.emoteMusic.size(), 10u);
    EXPECT_EQ(catalog.emoteMusic[8], "dm_groove");
    EXPECT_EQ(catalog.emoteMusic[1], "");
    EXPECT_EQ(catalog.cosmeticAnim("emote_disco2"), 8);
    EXPECT_EQ(catalog.cosmeticAnim("emote_wave"), 1);
    EXPECT_EQ(catalog.cosmeticAnim("emote_victory"), 2); // not in the store: the id itself
    EXPECT_EQ(catalog.cosmeticAnim("nothing"), -1);
    EXPECT_TRUE(catalog.resolveCosmetic("emote_disco"));
    EXPECT_TRUE(catalog.resolveCosmetic("emote_wave"));
    EXPECT_FALSE(catalog.resolveCosmetic("emote_lost"));
    EXPECT_TRUE(Store::catalogue().find("emote_lost")->retired);
}

TEST_F(CatalogTest, WrapsAndPetsLookAsTheirDataSays) {
    touch("pets/pet_eagle.glb");
    touch("pets/pet_dog.glb");
    writeStore(R"({"id": "wrap_rg", "type": "wrap", "data": {"colors": ["ff0000", "00ff00"], "pattern": 9}},
                  {"id": "wrap_low", "type": "wrap", "data": {"colors": ["0x808080", 5, "#ffffff"], "pattern": -2}},
                  {"id": "wrap_one", "type": "wrap", "data": {"colors": ["ff0000"]}},
                  {"id": "wrap_obj", "type": "wrap", "data": {"colors": {"a": "ff0000", "b": "ff0000"}}},
                  {"id": "wrap_none", "type": "wrap"},
                  {"id": "pet_eagle", "type": "pet", "data": {"model": "dir/eagle.glb"}},
                  {"id": "pet_dog", "type": "pet", "data": {"model": "dog", "scale": 0.5}},
                  {"id": "pet_cat", "type": "pet", "data": {"model": "cat"}},
                  {"id": "glider_red", "type": "glider"})");
    const tavrok::Catalog catalog = loaded();
    const tavrok::WrapLook rg = catalog.wrapOf("wrap_rg");
    EXPECT_EQ(rg.pattern, 6);
    EXPECT_EQ(rg.colourA, glm::vec3(1, 0, 0));
    EXPECT_EQ(rg.colourB, glm::vec3(0, 1, 0));
    EXPECT_EQ(rg.colourC, glm::vec3(0, 1, 0));
    const tavrok::WrapLook low = catalog.wrapOf("wrap_low");
    EXPECT_EQ(low.pattern, 1);
    EXPECT_NEAR(low.colourA.r, 0.2159f, 1e-4f);
    EXPECT_EQ(low.colourB, tavrok::WrapLook().colourB); // not a text: the default
    EXPECT_EQ(low.colourC, glm::vec3(0, 0, 0)); // "#" stops the reading at once
    EXPECT_EQ(catalog.wrapOf("wrap_one").pattern, 0);
    EXPECT_EQ(catalog.wrapOf("wrap_obj").pattern, 0);
    EXPECT_TRUE(catalog.resolveCosmetic("wrap_rg"));
    EXPECT_FALSE(catalog.resolveCosmetic("wrap_one"));
    EXPECT_TRUE(catalog.resolveCosmetic("wrap_none"));

    const tavrok::PetLook eagle = catalog.petOf("pet_eagle");
    EXPECT_EQ(eagle.model, root() + "/tavrok/pets/pet_eagle.glb");
    EXPECT_TRUE(eagle.flies);
    EXPECT_FLOAT_EQ(eagle.scale, 0.3f);
    const tavrok::PetLook dog = catalog.petOf("pet_dog");
    EXPECT_FALSE(dog.flies);
    EXPECT_FLOAT_EQ(dog.scale, 0.5f);
    EXPECT_TRUE(catalog.petOf("pet_cat").model.empty());
    EXPECT_FALSE(catalog.resolveCosmetic("pet_cat"));
    EXPECT_TRUE(catalog.petOf("wrap_rg").model.empty());
    EXPECT_FALSE(catalog.resolveCosmetic("glider_red"));
}

TEST_F(CatalogTest, StoreTextsOfAnId) {
    writeStore(R"({"id": "pick_a", "type": "pickaxe", "name": "Axe", "rarity": 4},
                  {"id": "glider_a", "type": "glider"}, {"id": "wrap_a", "type": "wrap"},
                  {"id": "pet_a", "type": "pet"})");
    loaded();
    EXPECT_EQ(tavrok::storeItemName("pick_a"), "PICKAXE");
    EXPECT_EQ(tavrok::storeItemName("glider_a"), "GLIDERS"); // one S only
    EXPECT_EQ(tavrok::storeItemName("wrap_a"), "Wraps"); // a lower-case s stays
    EXPECT_EQ(tavrok::storeItemName("pet_a"), "pet"); // no category: the type
    EXPECT_EQ(tavrok::storeItemName("none"), "");
    EXPECT_EQ(tavrok::displayNameOf("pick_a"), "Axe");
    EXPECT_EQ(tavrok::displayNameOf("none"), "none");
    EXPECT_EQ(tavrok::storeItemRarity("pick_a"), 4);
    EXPECT_EQ(tavrok::storeItemRarity("none"), 0);
}

TEST(AnimationLibrary, PathFollowsTavrokAnims) {
    unsetenv("TAVROK_ANIMS");
    EXPECT_EQ(tavrok::loadAnimations("game/assets"), "game/assets/tavrok/characters/tavrok_anims.glb");
    setenv("TAVROK_ANIMS", "other.glb", 1);
    EXPECT_EQ(tavrok::loadAnimations("game/assets"), "game/assets/tavrok/characters/other.glb");
    unsetenv("TAVROK_ANIMS");
}

} // namespace
