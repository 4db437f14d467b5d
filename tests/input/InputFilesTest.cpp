#include "input/InputFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace EnhancedInput;
using TestSupport::TempDir;
using TestSupport::readFile;
using TestSupport::writeFile;

InputAction sampleAction() {
    InputAction action;
    action.valueType = ValueType::Axis2D;
    action.description = "walk about";
    action.accumulate = true;
    Modifier dz;
    dz.lower = 0.2f;
    Modifier negate;
    negate.type = ModifierType::Negate;
    action.modifiers = {dz, negate};
    Trigger hold;
    hold.type = TriggerType::Hold;
    action.triggers = {hold};
    return action;
}

Context sampleContext() {
    Context context;
    context.description = "on foot";
    ActionMapping plain;
    plain.action = "Input/IA_Move.kinputaction";
    plain.key = "W";
    ActionMapping full = plain;
    full.key = "PadLeftY";
    full.modifiers.resize(1);
    full.triggers.resize(1);
    full.playerMappable = false;
    full.displayName = "Walk";
    context.mappings = {plain, full};
    return context;
}

TEST(InputFiles, SaveReadSaveIsByteIdenticalAndLoadsNameAndPath) {
    TempDir dir;
    const std::string actionPath = dir.file("Input/IA_Move.kinputaction");
    const std::string contextPath = dir.file("Input/IMC_Foot.kimc");
    std::string error;
    ASSERT_TRUE(saveAction(sampleAction(), actionPath, error)) << error;
    ASSERT_TRUE(saveContext(sampleContext(), contextPath, error)) << error;

    InputAction action;
    ASSERT_TRUE(loadAction(action, actionPath, &error)) << error;
    EXPECT_EQ(action.name, "IA_Move");
    EXPECT_EQ(action.path, actionPath);
    EXPECT_EQ(action.valueType, ValueType::Axis2D);
    EXPECT_TRUE(action.accumulate);
    ASSERT_EQ(action.modifiers.size(), 2u);
    EXPECT_EQ(action.modifiers[1].type, ModifierType::Negate);
    EXPECT_EQ(actionFileText(action), readFile(actionPath));

    Context context;
    ASSERT_TRUE(loadContext(context, contextPath, &error)) << error;
    EXPECT_EQ(context.name, "IMC_Foot");
    ASSERT_EQ(context.mappings.size(), 2u);
    EXPECT_FALSE(context.mappings[1].playerMappable);
    EXPECT_EQ(context.mappings[1].displayName, "Walk");
    EXPECT_EQ(contextFileText(context), readFile(contextPath));

    const nlohmann::json written = nlohmann::json::parse(readFile(contextPath));
    EXPECT_EQ(written["mappings"][0].dump(), R"({"action":"Input/IA_Move.kinputaction","key":"W"})")
        << "a default mapping writes action and key only";
    const std::string actionText = readFile(actionPath);
    EXPECT_NE(actionText.find("\n  \"accumulate\": \"Cumulative\""), std::string::npos);
    EXPECT_NE(actionText.find("0.20000000298023224"), std::string::npos);
    EXPECT_EQ(actionText.back(), '\n');

    InputAction empty;
    ASSERT_TRUE(saveAction(empty, actionPath, error));
    EXPECT_EQ(nlohmann::json::parse(readFile(actionPath)).dump(),
              R"({"accumulate":"Highest","consumeInput":true,"modifiers":[],"triggers":[],)"
              R"("type":"KelmorInputAction","valueType":"Bool","version":1})");
}

TEST(InputFiles, ReadingRulesAndFailures) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text; // nullptr: no file
        bool context;
        std::string error; // empty: loads
    };
    const Case cases[] = {
        {"missing.kinputaction", nullptr, false, "cannot read " + dir.file("missing.kinputaction")},
        {"bad.kinputaction", "{\"type\":", false, dir.file("bad.kinputaction") + " is not valid JSON"},
        {"other.kinputaction", R"({"type":"KelmorInputMappingContext"})", false, "not an Input Action"},
        {"array.kimc", R"([1])", true, "not an Input Mapping Context"},
        {"typenum.kimc", R"({"type":5})", true, "json"},
        {"lower.kinputaction", R"({"type":"KelmorInputAction","modifiers":[{"lower":"x"}]})", false, "json"},
        {"ok.kinputaction",
         R"({"type":"KelmorInputAction","valueType":"axis2d","accumulate":"cumulative","modifiers":[1],"triggers":{}})",
         false, ""},
        {"ok.kimc", R"({"type":"KelmorInputMappingContext","mappings":[3,{"key":"A"},"x"]})", true, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.text) {
            ASSERT_TRUE(writeFile(path, c.text));
        }
        InputAction action;
        action.description = "kept";
        Context context;
        context.description = "kept";
        std::string error;
        const bool loaded = c.context ? loadContext(context, path, &error) : loadAction(action, path, &error);
        EXPECT_EQ(loaded, c.error.empty()) << c.name;
        if (c.error == "json") {
            EXPECT_EQ(error.rfind(path + ": [json.exception.type_error", 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.error) << c.name;
        }
        if (!loaded) {
            EXPECT_EQ(c.context ? context.description : action.description, "kept") << c.name;
        }
    }
    InputAction action;
    ASSERT_TRUE(loadAction(action, dir.file("ok.kinputaction"), nullptr));
    EXPECT_EQ(action.valueType, ValueType::Bool);
    EXPECT_FALSE(action.accumulate);
    ASSERT_EQ(action.modifiers.size(), 1u) << "a non-object modifier reads as a default one";
    EXPECT_TRUE(action.triggers.empty());
    Context context;
    ASSERT_TRUE(loadContext(context, dir.file("ok.kimc"), nullptr));
    ASSERT_EQ(context.mappings.size(), 1u);
    EXPECT_EQ(context.mappings[0].key, "A");
    EXPECT_TRUE(context.mappings[0].playerMappable);
}

} // namespace
