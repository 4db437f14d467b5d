// Remote calls and replicated variables: message forms, handlers and senders.

#include "net/session/Session.h"

#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "TestSupport.h"

#include <lua.h>

#include <gtest/gtest.h>

TEST(RemoteCalls, MessagesRoundTripAndCutAt32Arguments) {
    GameNet::Rpc call;
    call.uid = 1000001;
    call.target = GameNet::RpcTarget::AllClients;
    call.name = "open_door";
    for (int i = 0; i < 40; ++i) {
        call.args.push_back(Net::Value::makeNumber(i));
    }
    const std::vector<std::uint8_t> bytes = GameNet::writeRpc(4, call);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 4);
    Net::Reader r(bytes.data() + 1, bytes.size() - 1);
    GameNet::Rpc back;
    ASSERT_TRUE(GameNet::readRpc(r, back));
    EXPECT_EQ(back.uid, call.uid);
    EXPECT_EQ(back.target, call.target);
    EXPECT_EQ(back.name, call.name);
    ASSERT_EQ(back.args.size(), 32u);
    EXPECT_EQ(back.args[31].number, 31.0);
    EXPECT_EQ(r.remaining(), 0u);
    // A target above 2 or a count above 32 is refused.
    for (std::size_t at : {std::size_t(4), std::size_t(15)}) { // the target, the argument count
        std::vector<std::uint8_t> bad = bytes;
        bad[at] = 40;
        Net::Reader b(bad.data() + 1, bad.size() - 1);
        EXPECT_FALSE(GameNet::readRpc(b, back)) << at;
    }
}

TEST(RemoteCalls, VariablesListDirtyOnesInRecordOrder) {
    GameNet::ActorReplication record;
    record.variables = {{"a", Net::Value::makeNumber(1)}, {"b", Net::Value::makeString("x")}, {"c", Net::Value::makeBoolean(true)}};
    record.dirty = {"c", "a"};
    const std::vector<std::uint8_t> dirty = GameNet::writeVariables(9, record, false);
    EXPECT_EQ(dirty, (std::vector<std::uint8_t>{8, 9, 2, 1, 'a', 2, 1, 2, 1, 'c', 1, 1}));
    Net::Reader r(dirty.data() + 1, dirty.size() - 1);
    std::uint64_t uid = 0;
    std::vector<std::pair<std::string, Net::Value>> out;
    ASSERT_TRUE(GameNet::readVariables(r, uid, out));
    EXPECT_EQ(uid, 9u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].first, "c");
    EXPECT_EQ(GameNet::writeVariables(9, record, true)[2], 3);
}

TEST(RemoteCalls, HandlersSendersAndResultTexts) {
    GameNet::Driver d;
    Scene scene;
    std::vector<std::string> seen;
    std::uint32_t innerReturned = 99;
    std::uint32_t second = 0;
    const std::uint32_t first = GameNet::addRpcHandler(d, [&](entt::entity, const std::string& name,
                                                              const std::vector<Net::Value>&, std::uint32_t sender) {
        seen.push_back(name + "@" + std::to_string(sender) + "/" + std::to_string(GameNet::rpcSender(d)));
        if (name == "outer") {
            innerReturned = GameNet::dispatchRpc(d, scene, entt::null, "inner", {}, 5);
            second = GameNet::addRpcHandler(d, [&](entt::entity, const std::string& n, const std::vector<Net::Value>&,
                                                   std::uint32_t) { seen.push_back("added saw " + n); });
        }
    });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(GameNet::dispatchRpc(d, scene, entt::null, "outer", {}, 3), 0u);
    EXPECT_EQ(innerReturned, 3u) << "the inner dispatch returns the outer sender";
    EXPECT_EQ(GameNet::rpcSender(d), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer@3/3", "inner@5/5", "added saw outer"}));
    EXPECT_EQ(second, 2u);
    GameNet::removeHandler(d, 77);
    EXPECT_EQ(d.handlers.size(), 2u);
    GameNet::removeHandler(d, first);
    ASSERT_EQ(d.handlers.size(), 1u);
    EXPECT_EQ(GameNet::addVariableHandler(d, {}), 3u) << "ids are never reused";

    EXPECT_STREQ(GameNet::rpcResultText(GameNet::RpcResult::RanHereAndSent), "ran here and sent to the clients");
    EXPECT_STREQ(GameNet::rpcResultText(GameNet::RpcResult(9)), "");

    // Variables, dormancy and owners by entity.
    const entt::entity actor = scene.createEntity("Door", 42);
    d.variables[42].variables = {{"open", Net::Value::makeBoolean(true)}};
    EXPECT_TRUE(GameNet::variable(d, scene, actor, "open").boolean);
    EXPECT_EQ(GameNet::variable(d, scene, actor, "Open").kind, Net::Value::Kind::Nil);
    d.mode = GameNet::Mode::Client;
    GameNet::flushDormancy(d, scene, actor);
    EXPECT_EQ(d.variables[42].flushCount, 0u);
    d.mode = GameNet::Mode::Server;
    GameNet::flushDormancy(d, scene, actor);
    EXPECT_EQ(d.variables[42].flushCount, 1u);
    EXPECT_TRUE(d.variables[42].flushPending);
    d.owners[42] = 4;
    EXPECT_EQ(GameNet::ownerOf(d, scene, actor), 4u);
    EXPECT_EQ(GameNet::ownerOf(d, scene, entt::null), 0u);
}

TEST(RemoteCalls, OnlyTheActorsOwnClassFunctionsRun) {
    TestSupport::TempDir folder;
    ScriptSystem::setContentRoot(folder.path().string());
    ASSERT_TRUE(TestSupport::writeFile(folder.path() / "door.lua", R"(
Actor = Actor or {}
function Actor:sneaky() sneaked = 1 end
local Door = {}
function Door:open_door(amount, who) opened = amount; opener = who end
return Door
)"));
    Scene scene;
    GameWorld world;
    const entt::entity door = scene.createEntity("Door", 42);
    scene.registry.emplace<ScriptComponent>(door).file = "door.lua";
    ASSERT_TRUE(world.scripts.begin(&scene));
    GameNet::Driver d;
    d.world = &world;
    lua_State* L = world.scripts.state();
    auto global = [&](const char* name) {
        lua_getglobal(L, name);
        const int type = lua_type(L, -1);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return type == LUA_TNIL ? -1.0 : value;
    };
    GameNet::dispatchRpc(d, scene, door, "open_door", {Net::Value::makeNumber(3), Net::Value::makeString("x")}, 2);
    EXPECT_EQ(global("opened"), 3.0);
    const struct {
        const char* name;
    } refused[] = {{"sneaky"}, {"__index"}, {"no_such"}};
    for (const auto& r : refused) {
        GameNet::dispatchRpc(d, scene, door, r.name, {}, 2);
    }
    EXPECT_EQ(global("sneaked"), -1.0) << "the Actor table behind __index is not reachable";
    world.scripts.stop();
    ScriptSystem::setContentRoot(".");
}
