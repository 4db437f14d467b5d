#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/AudioMix.h"
#include "audio/assets/SoundAttenuation.h"
#include "audio/assets/SoundCue.h"
#include "audio/assets/SoundGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(AudioCatalogues, KindsInOrderWithTheirTexts) {
    std::string cueTypes, synthTypes, effectTypes;
    for (const auto& kind : Audio::cueNodeKinds()) {
        cueTypes += std::string(kind.type) + " ";
    }
    for (const auto& kind : Audio::synthNodeKinds()) {
        synthTypes += std::string(kind.type) + " ";
    }
    for (const auto& effect : Audio::effectDescs()) {
        effectTypes += std::string(effect.type) + " ";
    }
    EXPECT_EQ(cueTypes, "Output WavePlayer Random Sequence Mixer Modulator ContinuousModulator Looping Delay "
                        "Attenuation Switch ");
    EXPECT_EQ(synthTypes, "Output Oscillator Noise ADSR Filter LFO Mix Multiply Add MapRange Parameter OnPlay "
                          "TriggerRepeat TriggerParameter Delay ");
    EXPECT_EQ(effectTypes, "Reverb EQ Compressor Limiter Delay LowPass HighPass Ducker ");

    EXPECT_EQ(Audio::findCueNodeKind("output"), nullptr);
    EXPECT_EQ(Audio::findCueNodeKind(""), nullptr);
    ASSERT_EQ(Audio::findCueNodeKind("Output"), &Audio::cueNodeKinds()[0]);
    const auto* sequence = Audio::findCueNodeKind("Sequence");
    EXPECT_STREQ(sequence->description, "Plays its inputs one after another, each when the one before ends.");
    EXPECT_STREQ(sequence->inputValueLabel, "Volume");
    EXPECT_EQ(sequence->maxInputs, 32);
    const auto* wave = Audio::findCueNodeKind("WavePlayer");
    EXPECT_STREQ(wave->params[0].hint, "A sound of the library. \"Name\" plays one of Name_1, Name_2 ... at random.");
    const auto* attenuation = Audio::findCueNodeKind("Attenuation");
    EXPECT_STREQ(attenuation->params[0].options, ".kattn");
    EXPECT_STREQ(attenuation->params[3].options, "Natural|Linear|Logarithmic|Inverse|Log Reverse");
    EXPECT_EQ(attenuation->params[3].kind, Audio::Choice);

    const auto* adsr = Audio::findSynthNodeKind("ADSR");
    ASSERT_EQ(adsr->inputs.size(), 7u);
    EXPECT_EQ(adsr->inputs[0].kind, Audio::Trigger);
    EXPECT_STREQ(adsr->inputs[6].hint, "Seconds after the trigger it lets go by itself (0 = when Release fires).");
    EXPECT_EQ(adsr->outputs[1].kind, Audio::Trigger);
    EXPECT_STREQ(Audio::findSynthNodeKind("Oscillator")->modes, "Sine|Saw|Square|Triangle");
    EXPECT_STREQ(Audio::findSynthNodeKind("Parameter")->description,
                 "A value the game sets while it plays: Audio.set_param(handle, name, value). It glides (10 ms), it "
                 "never clicks.");
    EXPECT_TRUE(Audio::findSynthNodeKind("TriggerParameter")->named);
    EXPECT_TRUE(Audio::findSynthNodeKind("OnPlay")->inputs.empty());
    EXPECT_TRUE(Audio::findSynthNodeKind("Output")->outputs.empty());
    EXPECT_EQ(Audio::findSynthNodeKind("Mix")->inputs.size(), 8u);
    EXPECT_STREQ(Audio::findEffectDesc("Ducker")->displayName, "Ducker (Sidechain)");
    EXPECT_EQ(Audio::findEffectDesc("EQ")->params.size(), 10u);
}

TEST(AudioCatalogues, ValuesResolveAgainstTheirKinds) {
    SoundCueNode random;
    random.type = "Random";
    EXPECT_EQ(random.value("Without Replacement"), 1.0f);
    random.numbers["Without Replacement"] = 0;
    EXPECT_EQ(random.value("Without Replacement"), 0.0f);
    SoundCueNode modulator;
    modulator.type = "Modulator";
    modulator.numbers["Pitch Max"] = 99; // stored values are not clamped
    EXPECT_EQ(modulator.value("Pitch Max"), 99.0f);
    EXPECT_EQ(modulator.value("Volume Min"), 0.9f);
    EXPECT_EQ(modulator.value("Nothing"), 0.0f);
    EXPECT_EQ(modulator.text("Wave"), "");

    SoundGraphNode oscillator;
    oscillator.type = "Oscillator";
    EXPECT_EQ(oscillator.inputValue("Frequency"), 440.0f);
    EXPECT_EQ(oscillator.inputValue("Cutoff"), 0.0f);
    SoundGraphNode unknown;
    unknown.type = "Theremin";
    EXPECT_EQ(unknown.inputValue("Frequency"), 0.0f);

    AudioMixEffect delay;
    delay.type = "Delay";
    delay.params = {{"Feedback", 1.5f}, {"Ping Pong", 7}};
    EXPECT_EQ(delay.param("Feedback"), 0.95f);
    EXPECT_EQ(delay.param("Ping Pong"), 7.0f); // switches are not clamped
    EXPECT_EQ(delay.param("Time"), 350.0f);
    AudioMixEffect stranger;
    stranger.type = "Flanger";
    stranger.params = {{"Depth", 40}};
    EXPECT_EQ(stranger.param("Depth"), 40.0f);
    EXPECT_EQ(stranger.param("Rate"), 0.0f);
}

TEST(AudioCatalogues, AttenuationShapes) {
    const std::vector<std::pair<float, float>> curve = {{0, 1}, {0.25f, 0.45f}, {1, 0}};
    struct Case {
        int function;
        float t, expected;
    };
    const Case cases[] = {
        {0, 0.5f, 0.75f * std::pow(10.0f, -1.5f)},
        {0, 1, 0},
        {0, -3, 1},
        {1, 0.25f, 0.75f},
        {2, 1, 0},
        {2, 0.5f, 1 - std::log10(5.5f)},
        {3, 1, 0},
        {3, 0, 1},
        {4, 0.5f, std::log10(5.5f)},
        {5, 0.125f, 0.725f},
        {5, 0.625f, 0.225f},
        {5, 2, 0},
        {9, 0.3f, 0.7f},
        {-1, 0.3f, 0.7f},
    };
    for (const auto& test : cases) {
        EXPECT_NEAR(Audio::attenuationCurve(test.function, test.t, curve), test.expected, 1e-6)
            << test.function << " at " << test.t;
    }
    EXPECT_FLOAT_EQ(Audio::attenuationCurve(5, 0.3f, {}), 0.7f);
    EXPECT_EQ(Audio::attenuationCurve(5, 0.5f, {{0.5f, 0.2f}, {0.5f, 0.8f}}), 0.2f);
    EXPECT_EQ(Audio::attenuationCurve(5, 0.6f, {{0, 1}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 0.8f}}), 0.8f);
    EXPECT_STREQ(Audio::attenuationFunctionName(4), "LogReverse");
    EXPECT_STREQ(Audio::attenuationFunctionName(17), "Custom");

    SoundAttenuation settings; // inner radius 2 m, falloff 30 m
    EXPECT_EQ(settings.distanceFraction(2), 0.0f);
    EXPECT_EQ(settings.distanceFraction(17), 0.5f);
    EXPECT_EQ(settings.distanceFraction(40), 1.0f);
    settings.falloffDistance = 0;
    EXPECT_EQ(settings.distanceFraction(2.005f), std::min((2.005f - 2.0f) / 0.01f, 1.0f));
    settings = SoundAttenuation();
    settings.lowPassByDistance = true;
    settings.lowPassNear = 20000;
    settings.lowPassFar = 2500;
    EXPECT_NEAR(settings.lowPassAt(17), 7071.07f, 0.05f);
    EXPECT_NEAR(settings.reverbSendAt(17), 0.375f, 1e-6);
    EXPECT_NEAR(settings.gainAt(17), 0.75f * std::pow(10.0f, -1.5f), 1e-6);
    settings.attenuate = false;
    settings.reverbSend = false;
    EXPECT_EQ(settings.gainAt(100), 1.0f);
    EXPECT_EQ(settings.reverbSendAt(100), 0.0f);
}

TEST(AudioCatalogues, SplitOptionsKeepsEmptyPieces) {
    EXPECT_EQ(Audio::splitOptions("a||c|"), (std::vector<std::string>{"a", "", "c", ""}));
    EXPECT_EQ(Audio::splitOptions("White|Pink"), (std::vector<std::string>{"White", "Pink"}));
    EXPECT_TRUE(Audio::splitOptions(nullptr).empty());
}
