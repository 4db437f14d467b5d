// The table Assets and the actor tools' script functions, called from Lua.

#include "tools/lua/ToolsLua.h"

#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Scene.h"
#include "script/ScriptSystem.h"
#include "tools/actors/ActorComponents.h"
#include "tools/registry/AssetRegistry.h"
#include "tools/registry/Collections.h"

#include "TestSupport.h"

extern "C" {
#include <lua.h>
}

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace {

class ToolsLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        world_.physics = std::make_unique<Physics>();
        ASSERT_TRUE(scripts_.begin(&scene_));
        AssetRegistry::openLua(scripts_.state());
        ActorTools::registerScript(scripts_.state(), &scene_, &world_);
    }
    void TearDown() override { scripts_.end(); }

    /// The result of a Lua expression as text ("error: ..." when it raised).
    std::string eval(const std::string& expression) {
        std::string error;
        const std::string chunk = R"(
            local function show(...)
                local n = select("#", ...)
                local parts = {}
                for i = 1, n do
                    local v = select(i, ...)
                    if type(v) == "table" and v.entity ~= nil then
                        parts[#parts + 1] = "actor" .. v.entity
                    elseif type(v) == "table" then
                        local inner = {}
                        for _, e in ipairs(v) do inner[#inner + 1] = type(e) == "table" and e.entity and ("actor" .. e.entity) or tostring(e) end
                        parts[#parts + 1] = "{" .. table.concat(inner, ",") .. "}"
                    elseif math.type(v) == "float" then
                        parts[#parts + 1] = string.format("%.3f", v)
                    else
                        parts[#parts + 1] = tostring(v)
                    end
                end
                return table.concat(parts, " ")
            end
            result = show()" + expression +
                                  ")\n";
        if (!scripts_.runString(chunk, "test", error)) {
            const std::size_t colon = error.find(": ");
            return "error: " + (colon == std::string::npos ? error : error.substr(colon + 2));
        }
        lua_getglobal(scripts_.state(), "result");
        std::string text = lua_tostring(scripts_.state(), -1);
        lua_pop(scripts_.state(), 1);
        return text;
    }

    std::string handle(entt::entity actor) const { return "actor" + std::to_string(entt::to_integral(actor)); }

    Scene scene_;
    GameWorld world_;
    ScriptSystem scripts_;
};

} // namespace

TEST_F(ToolsLuaTest, AttachmentMethods) {
    const entt::entity parent = scene_.createEntity("Parent", 10);
    const entt::entity child = scene_.createEntity("Child", 20);
    const std::string p = "{entity=" + std::to_string(entt::to_integral(parent)) + "}";
    const std::string c = "{entity=" + std::to_string(entt::to_integral(child)) + "}";
    EXPECT_EQ(eval("Actor.attach_to_actor(" + c + ", " + p + ")"), "true");
    EXPECT_EQ(eval("Actor.attach_to_actor(" + p + ", " + c + ")"), "false");
    EXPECT_EQ(eval("Actor.parent(" + c + ")"), handle(parent));
    EXPECT_EQ(eval("Actor.children(" + p + ")"), "{" + handle(child) + "}");
    EXPECT_EQ(eval("Actor.parent(" + p + ")"), "nil");
    EXPECT_EQ(eval("Actor.detach_from_actor(" + c + ")"), "true");
    EXPECT_EQ(eval("Actor.detach_from_actor(" + c + ")"), "false");
    scene_.destroyEntity(child);
    EXPECT_EQ(eval("Actor.parent(" + c + ")"), "error: this actor no longer exists");
    EXPECT_NE(eval("Actor.parent(5)").find("table expected"), std::string::npos);
}

TEST_F(ToolsLuaTest, LayerMasks) {
    struct Case {
        const char* call;
        const char* result;
    };
    for (const Case c : {Case{"Engine.layer_mask()", "0"}, Case{"Engine.layer_mask(0, 'player')", "3"},
                         Case{"Engine.layer_mask('WORLD')", "1"},
                         Case{"Engine.layer_mask(8)", "error: layer_mask: there is no layer 8 (0 to 7)"},
                         Case{"Engine.layer_mask(-1)", "error: layer_mask: there is no layer -1 (0 to 7)"},
                         Case{"Engine.layer_mask('3')", "error: layer_mask: there is no collision layer called '3'"}}) {
        EXPECT_EQ(eval(c.call), c.result) << c.call;
    }
    EXPECT_NE(eval("Engine.layer_mask(true)").find("string expected"), std::string::npos);
}

TEST_F(ToolsLuaTest, PhysicsQueriesOnTheRealWorld) {
    const entt::entity crate = scene_.createEntity("Crate", 5);
    BodyDesc desc;
    desc.userData = entt::to_integral(crate);
    world_.physics->addBox(glm::vec3(1.0f), glm::vec3(0.0f, 0.0f, -10.0f), glm::quat(1, 0, 0, 0), desc);
    world_.physics->addBox(glm::vec3(0.5f), glm::vec3(0.0f, 0.0f, -10.5f), glm::quat(1, 0, 0, 0), desc);
    BodyDesc nobody;
    nobody.userData = 0xfffff;
    world_.physics->addBox(glm::vec3(1.0f), glm::vec3(0.0f, 0.0f, 10.0f), glm::quat(1, 0, 0, 0), nobody);
    world_.physics->step(1.0f / 60.0f);

    EXPECT_EQ(eval("Engine.sphere_cast(0, 0, 0, 0, 0, -1, 0.5)"),
              "true 0.000 0.000 -9.000 0.000 0.000 1.000 " + handle(crate) + " 8.500");
    EXPECT_EQ(eval("Engine.sphere_cast(0, 0, 0, 0, 0, 0, 0.5)"), "false");
    EXPECT_NE(eval("Engine.sphere_cast(0, 0, 0, 0, 0, -1)").find("#7"), std::string::npos);
    EXPECT_EQ(
        eval("Engine.sphere_cast(0, 'up', 0, 0, 0, -1, 1)")
            .rfind("error: argument 1: a position (or direction) here is three numbers x, y, z (got string for y)", 0),
        0u);
    EXPECT_EQ(
        eval("Engine.sphere_cast(0, 0, 0, 0, 0, nil, 1)")
            .rfind("error: argument 4: a position (or direction) here is three numbers x, y, z (got nil for z)", 0),
        0u);
    EXPECT_EQ(eval("Engine.sphere_cast({}, 0, 0, 0, 0, 1, 1)")
                  .rfind("error: argument 1: a position (or direction) here is three numbers x, y, z (got table)", 0),
              0u);
    // Both bodies of the crate overlap the box: the actor is listed once; a negative size counts as positive.
    EXPECT_EQ(eval("Engine.box_overlap(0, 0, -10, -1, -1, -1)"), "{" + handle(crate) + "}");
    EXPECT_EQ(eval("Engine.box_overlap(0, 50, 0, 1, 1, 1, 45)"), "{}");

    world_.camera = Camera();
    world_.picture.width = 800.0f;
    world_.picture.height = 0.0f;
    EXPECT_EQ(eval("Engine.screen_ray(0.5, 0.5)"), "0.000 0.000 -0.100 0.000 0.000 -1.000");
    EXPECT_EQ(eval("Engine.pick(0.5, 0.5)"), handle(crate) + " 0.000 0.000 -9.000");
    world_.camera.yaw = 180.0f; // looking toward +Z: the body that belongs to no actor
    EXPECT_EQ(eval("Engine.pick(0.5, 0.5)"), "nil 0.000 0.000 9.000");
    world_.camera.pitch = 89.0f;
    EXPECT_EQ(eval("Engine.pick(0.5, 0.5)"), "nil");
    EXPECT_EQ(eval("Engine.pointer()"), "-1.000 -1.000 false");
}

TEST_F(ToolsLuaTest, AssetsTable) {
    TestSupport::TempDir place;
    TestSupport::writeFile(place.file("Content/Props/crate.json"), "{}");
    TestSupport::writeFile(place.file("Content/Props/Deep/rock.json"), "{}");
    TestSupport::writeFile(place.file("Content/Levels/1.klevel"), R"({"a": "Content/Props/crate.json"})");
    AssetRegistry::Registry& registry = AssetRegistry::instance();
    AssetRegistry::Root root;
    root.prefix = "Content";
    root.ownerFolder = "Content";
    root.folder = place.file("Content");
    registry.setRoots({root});
    registry.rescan(true);
    struct Case {
        const char* call;
        const char* result;
    };
    for (const Case c : {
             Case{"rawequal(Assets, assets)", "true"},
             Case{"Assets.list('Content/Props')", "{Content/Props/Deep/rock.json,Content/Props/crate.json}"},
             Case{"Assets.list('Content/Props', nil)", "{Content/Props/crate.json}"},
             Case{"Assets.list('Content/Props/')", "{}"},
             Case{"Assets.find('rock')", "{Content/Props/Deep/rock.json}"},
             Case{"#Assets.find()", "3"},
             Case{"Assets.exists('Content/Nope.json')", "false"},
             Case{"Assets.info('Content/Nope.json')", "nil"},
             Case{"Assets.references('Content/Nope.json')", "{}"},
             Case{"Assets.exists(1)", "false"}, // a number is looked up as its text
             Case{"Assets.referencers('Content/Props/crate.json')", "{Content/Levels/1.klevel}"},
             Case{"Assets.info('Content/Props/crate.json').name", "crate"},
             Case{"Assets.info('Content/Props/crate.json').referencers", "{Content/Levels/1.klevel}"},
             Case{"Assets.info('Content/Props/crate.json').read_only", "false"},
             Case{"Assets.collection('nothing')", "nil"},
         }) {
        EXPECT_EQ(eval(c.call), c.result) << c.call;
    }
    EXPECT_NE(eval("Assets.info()").find("string expected"), std::string::npos);
    registry.setRoots({});
}

TEST_F(ToolsLuaTest, RegistrationSkipsAMissingActorTableAndReadsThePicture) {
    std::string error;
    ASSERT_TRUE(scripts_.runString("Actor = 5; Engine.pointer = nil", "test", error)) << error;
    ActorTools::registerScript(scripts_.state(), &scene_, &world_);
    EXPECT_EQ(eval("Actor"), "5");
    world_.picture.pointerX = 0.25f;
    world_.picture.pointerY = 0.75f;
    world_.picture.clicked = true;
    EXPECT_EQ(eval("Engine.pointer()"), "0.250 0.750 true");
    EXPECT_EQ(eval("type(Data)"), "table");
}
