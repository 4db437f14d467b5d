#include "audio/assets/AudioMix.h"

#include <gtest/gtest.h>

namespace {

AudioMixClass mixClass(const char* name, const char* parent = "", const char* submix = "") {
    return AudioMixClass{.name = name, .parent = parent, .submix = submix};
}

AudioMixSubmix submix(const char* name, const char* parent = "", std::vector<AudioMixEffect> effects = {}) {
    return AudioMixSubmix{.name = name, .parent = parent, .effects = effects};
}

} // namespace

TEST(AudioMixValidation, MessagesInOrder) {
    EXPECT_TRUE(AudioMix::validate(AudioMix::defaults()).empty());

    std::vector<AudioMixClass> chain65, chain66;
    for (int i = 0; i <= 66; ++i) {
        AudioMixClass entry;
        entry.name = std::string("C").append(std::to_string(i));
        if (i < 66) {
            entry.parent = std::string("C").append(std::to_string(i + 1));
        }
        chain66.push_back(entry);
    }
    chain65.assign(chain66.begin() + 1, chain66.end()); // C1 has 65 ancestors

    struct Case {
        std::vector<AudioMixClass> classes;
        std::vector<AudioMixSubmix> submixes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {{}, {}, {"There is no Master submix: everything plays straight to the speakers."}},
        {{mixClass("A"), mixClass("A"), mixClass("A")},
         {submix("Master"), submix("A")},
         {"Two sound classes are called A.", "Two sound classes are called A."}},
        {{mixClass("Self", "Self")}, {submix("Master")}, {"The class Self is its own parent (through others)."}},
        {{mixClass("A", "B"), mixClass("B", "C"), mixClass("C", "B")},
         {submix("Master")},
         {"The class A is its own parent (through others).", "The class B is its own parent (through others).",
          "The class C is its own parent (through others)."}},
        {chain65, {submix("Master")}, {}},
        {chain66, {submix("Master")}, {"The class C0 is its own parent (through others)."}},
        {{mixClass("Lost", "Nobody", "Nowhere")},
         {submix("Bus", "Gone",
                 {AudioMixEffect{.type = "reverb"}, AudioMixEffect{.type = "EQ"}, AudioMixEffect{.type = "Chorus"}}),
          submix("Bus"), submix("Loop", "Loop")},
         {"There is no Master submix: everything plays straight to the speakers.",
          "The class Lost has a parent that is not there: Nobody",
          "The class Lost goes to a submix that is not there: Nowhere",
          "The submix Bus has a parent that is not there: Gone",
          "The submix Bus has an effect this engine does not know: reverb",
          "The submix Bus has an effect this engine does not know: Chorus", "Two submixes are called Bus.",
          "The submix Loop is its own parent (through others)."}},
    };
    for (const auto& test : cases) {
        AudioMix mix;
        mix.classes = test.classes;
        mix.submixes = test.submixes;
        EXPECT_EQ(AudioMix::validate(mix), test.messages);
    }
}
