#include "assets/particles/ParticleCache.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "assets/Assets.h"
#include "assets/particles/ParticleSystemAsset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// A content root of its own for each test, with the root restored after.
class ParticleCache : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = Assets::contentRoot();
        Assets::setContentRoot(dir_.path().string());
        Log::clear();
    }
    void TearDown() override {
        Particles::invalidateSystems("");
        Assets::setContentRoot(previousRoot_);
    }

    /// Writes a particle system file whose one emitter is named `name`.
    void writeSystem(const std::string& relative, const std::string& name) {
        ASSERT_TRUE(TestSupport::writeFile(dir_.path() / relative, R"({"emitters": [{"name": ")" + name + R"("}]})"));
    }

    TestSupport::TempDir dir_;
    std::string previousRoot_;
};

constexpr const char* kNotFound = "Particle system not found: ";

} // namespace

TEST_F(ParticleCache, LoadsOncePerNormalisedPathAndSharesTheAsset) {
    writeSystem("fx/fire.kfx", "Flames");
    const std::uint64_t start = Particles::cacheGeneration();
    const ParticleSystemAsset* slashed = Particles::findSystem("fx/fire.kfx");
    ASSERT_NE(slashed, nullptr);
    EXPECT_EQ(slashed->emitters.at(0).name, "Flames");
    EXPECT_EQ(Particles::findSystem("fx\\fire.kfx"), slashed) << "backslashes name the same entry";

    // The file changes on disk: the cache keeps what it read until invalidated.
    writeSystem("fx/fire.kfx", "Changed");
    EXPECT_EQ(Particles::findSystem("fx/fire.kfx")->emitters.at(0).name, "Flames");
    EXPECT_EQ(Particles::cacheGeneration(), start) << "loads leave the generation alone";

    Particles::invalidateSystems("fx\\fire.kfx");
    EXPECT_EQ(Particles::cacheGeneration(), start + 1);
    const ParticleSystemAsset* reloaded = Particles::findSystem("fx/fire.kfx");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->emitters.at(0).name, "Changed");

    // Letter case is part of the key: another entry, here one whose file does not exist.
    EXPECT_EQ(Particles::findSystem("FX/fire.kfx"), nullptr);
    EXPECT_EQ(TestSupport::countLogged(std::string(kNotFound) + "FX/fire.kfx"), 1);
}

TEST_F(ParticleCache, MissingPathsAreReportedOnceUntilInvalidated) {
    const std::uint64_t start = Particles::cacheGeneration();
    EXPECT_EQ(Particles::findSystem("fx\\missing.kfx"), nullptr);
    EXPECT_EQ(Particles::findSystem("fx/missing.kfx"), nullptr);
    EXPECT_EQ(TestSupport::countLogged(kNotFound), 1);
    EXPECT_EQ(TestSupport::countLogged(std::string(kNotFound) + "fx/missing.kfx"), 1) << "named with slashes";

    // Remembered as missing: the file appearing later is not seen ...
    writeSystem("fx/missing.kfx", "Late");
    EXPECT_EQ(Particles::findSystem("fx/missing.kfx"), nullptr);
    // ... until the path (or everything) is invalidated.
    Particles::invalidateSystems("");
    const ParticleSystemAsset* found = Particles::findSystem("fx/missing.kfx");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->emitters.at(0).name, "Late");

    // A broken file counts as not found, and is read again after invalidation.
    ASSERT_TRUE(TestSupport::writeFile(dir_.path() / "fx/broken.kfx", "{\"emitters\": [} "));
    EXPECT_EQ(Particles::findSystem("fx/broken.kfx"), nullptr);
    Particles::invalidateSystems("fx/broken.kfx");
    EXPECT_EQ(Particles::findSystem("fx/broken.kfx"), nullptr);
    EXPECT_EQ(TestSupport::countLogged(std::string(kNotFound) + "fx/broken.kfx"), 2);

    // Invalidating a path never cached still counts.
    Particles::invalidateSystems("never/cached.kfx");
    EXPECT_EQ(Particles::cacheGeneration(), start + 3);
}

TEST_F(ParticleCache, EmptyPathsAndPlacesOutsideTheContentAreNotRead) {
    const std::uint64_t start = Particles::cacheGeneration();
    EXPECT_EQ(Particles::findSystem(""), nullptr);
    EXPECT_EQ(TestSupport::countLogged(kNotFound), 0);
    EXPECT_EQ(Particles::cacheGeneration(), start);

    // A real file outside the content root, the project and the engine is refused.
    TestSupport::TempDir elsewhere;
    const std::string outside = elsewhere.file("outside.kfx");
    ASSERT_TRUE(TestSupport::writeFile(outside, R"({"emitters": []})"));
    EXPECT_EQ(Particles::findSystem(outside), nullptr);
    EXPECT_EQ(Particles::findSystem("../" + elsewhere.path().filename().string() + "/outside.kfx"), nullptr);
    EXPECT_EQ(TestSupport::countLogged(kNotFound), 2);

    // The same file by an absolute path inside the content root is read.
    writeSystem("inside.kfx", "In");
    EXPECT_NE(Particles::findSystem((dir_.path() / "inside.kfx").string()), nullptr);
}

TEST_F(ParticleCache, StoredAssetsAreFoundWithoutAFile) {
    const std::uint64_t start = Particles::cacheGeneration();
    EXPECT_EQ(Particles::findSystem("made/in/memory.kfx"), nullptr);

    ParticleSystemAsset asset;
    asset.emitters.emplace_back().name = "Stored";
    Particles::storeSystem("made\\in\\memory.kfx", asset);
    EXPECT_EQ(Particles::cacheGeneration(), start + 1);
    const ParticleSystemAsset* stored = Particles::findSystem("made/in/memory.kfx");
    ASSERT_NE(stored, nullptr) << "no longer remembered as missing";
    EXPECT_EQ(stored->emitters.at(0).name, "Stored");
    EXPECT_NE(stored, &asset) << "the cache keeps a copy";

    // A second store updates the object earlier pointers see.
    asset.emitters.at(0).name = "Again";
    asset.emitters.emplace_back();
    Particles::storeSystem("made/in/memory.kfx", asset);
    EXPECT_EQ(Particles::findSystem("made/in/memory.kfx"), stored);
    EXPECT_EQ(stored->emitters.at(0).name, "Again");
    EXPECT_EQ(stored->emitters.size(), 2u);

    // Storing the cached asset into itself copies nothing and still counts.
    Particles::storeSystem("made/in/memory.kfx", *stored);
    EXPECT_EQ(stored->emitters.size(), 2u);
    EXPECT_EQ(Particles::cacheGeneration(), start + 3);
    EXPECT_EQ(TestSupport::countLogged(kNotFound), 1);
}
