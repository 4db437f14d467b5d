// Running graphs: parameters and triggers, the node walk (restarts, dt 0 on a second read, select blends), clip
// players with notifies and sync groups, root-motion modes, state machines and montages, and a second process that
// evaluates the same graphs to the same bits.

#include "AnimTestModels.h"
#include "ChildProcess.h"
#include "TestSupport.h"

#include "anim/AnimInstance.h"
#include "anim/ClipSettings.h"
#include "anim/LocomotionGraph.h"
#include "anim/QuatMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using Anim::Graph;
using Anim::Instance;

Graph::Node node(int32_t id, int32_t kind, const std::string& name = "") {
    Graph::Node n;
    n.id = id;
    n.kind = kind;
    n.name = name;
    return n;
}

Graph::Node clipNode(int32_t id, const std::string& clip, const std::string& name = "") {
    Graph::Node n = node(id, Graph::Clip, name.empty() ? clip : name);
    n.clip = clip;
    return n;
}

std::shared_ptr<Graph> graphOf(std::vector<Graph::Node> nodes, int32_t output) {
    auto g = std::make_shared<Graph>();
    g->nodes = std::move(nodes);
    g->output = output;
    return g;
}

std::vector<std::string> eventNames(const std::vector<Anim::Event>& events, int32_t type) {
    std::vector<std::string> names;
    for (const Anim::Event& e : events)
        if (e.type == type)
            names.push_back(e.name);
    return names;
}

TEST(GraphInstance, ParametersAndTriggers) {
    auto g = graphOf({clipNode(1, "Idle")}, 1);
    g->parameters = {{"jump", Graph::Trigger, 1.0f}, {"armed", Graph::Bool, 1.0f}, {"speed", Graph::Float, 2.5f}};
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    EXPECT_EQ(instance.floatParameter("jump", -1.0f), 0.0f); // triggers start at 0 whatever their default
    EXPECT_EQ(instance.floatParameter("armed", -1.0f), 1.0f);
    EXPECT_EQ(instance.floatParameter("speed", -1.0f), 2.5f);
    EXPECT_EQ(instance.floatParameter("never", -1.0f), -1.0f);
    EXPECT_EQ(instance.floatParameter("", -1.0f), -1.0f);
    instance.setParameter("free", 4.0f);
    EXPECT_EQ(instance.floatParameter("free", 0.0f), 4.0f);
    instance.fireTrigger("jump");
    instance.fireTrigger("jump");
    EXPECT_EQ(instance.firedTriggers.size(), 1u);
    EXPECT_EQ(instance.floatParameter("jump", 0.0f), 1.0f);
    instance.update(0.1f, nullptr);
    EXPECT_EQ(instance.floatParameter("jump", -1.0f), 0.0f);
    EXPECT_TRUE(instance.firedTriggers.empty());

    // Overrides: a weight-only change keeps no target.
    Instance::ControlChange weightOnly;
    weightOnly.weight = 0.3f;
    weightOnly.setWeight = true;
    instance.setControlOverride("Aim", weightOnly);
    EXPECT_FALSE(instance.controlOverrides["Aim"].hasTarget);
    EXPECT_EQ(instance.controlOverrides["Aim"].target, glm::vec3(0.0f));
    Instance::ControlChange target;
    target.target = glm::vec3(1, 2, 3);
    target.setTarget = true;
    target.world = false;
    instance.setControlOverride("Aim", target);
    EXPECT_FLOAT_EQ(instance.controlOverrides["Aim"].weight, 0.3f);
    EXPECT_FALSE(instance.controlOverrides["Aim"].world);
    instance.setControlOverride("Other", target);
    instance.clearControlOverrides("Aim");
    EXPECT_EQ(instance.controlOverrides.size(), 1u);
    instance.clearControlOverrides("");
    EXPECT_TRUE(instance.controlOverrides.empty());
}

TEST(GraphInstance, GraphLookupsAndNodeKinds) {
    auto g = graphOf({clipNode(4, "Idle"), node(9, Graph::Rest)}, 4);
    g->parameters = {{"speed", Graph::Float, 0.0f}};
    EXPECT_EQ(g->nodeIndex(9), 1);
    EXPECT_EQ(g->nodeIndex(5), -1);
    EXPECT_EQ(g->nextNodeId(), 10);
    EXPECT_EQ(Graph().nextNodeId(), 1);
    EXPECT_EQ(g->parameterIndex("speed"), 0);
    EXPECT_EQ(g->parameterIndex("Speed"), -1);
    int32_t kind = -1;
    EXPECT_TRUE(Anim::parseNodeKind("motion_matching", kind));
    EXPECT_EQ(kind, Graph::MotionMatching);
    EXPECT_FALSE(Anim::parseNodeKind("Clip", kind));
    EXPECT_EQ(Anim::nodeInputLabels(Graph::Select), (std::vector<std::string>{"0 / False", "1 / True"}));
    EXPECT_EQ(Anim::nodeInputLabels(Graph::ControlRig), (std::vector<std::string>{"Source"}));
    EXPECT_TRUE(Anim::nodeInputLabels(Graph::Clip).empty());
}

TEST(GraphInstance, NodeCountChangeRebuildsEveryNode) {
    auto g = graphOf({clipNode(1, "Idle")}, 1);
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    for (int i = 0; i < 3; ++i)
        instance.update(0.25f, nullptr);
    EXPECT_FLOAT_EQ(instance.nodeTime(1), 0.75f);
    g->nodes.push_back(node(2, Graph::Rest));
    instance.update(0.25f, nullptr);
    EXPECT_EQ(instance.nodeStates.size(), 2u);
    EXPECT_FLOAT_EQ(instance.nodeTime(1), 0.25f); // started afresh
}

TEST(GraphInstance, SelectPicksByRoundingAndBlendsOverItsTime) {
    auto g = graphOf({clipNode(1, "Idle"), clipNode(2, "Walk"), clipNode(3, "Run"), node(4, Graph::Select)}, 4);
    g->nodes[3].inputs = {1, 2, 3};
    g->nodes[3].param = "pick";
    g->nodes[3].blendTime = 0.2f;
    for (const auto& [value, picked] : {std::pair{1.5f, 3}, {2.5f, 3}, {0.49f, 1}, {-1.0f, 1}, {1.0f, 2}, {1e30f, 3}}) {
        Instance instance;
        instance.bind(AnimTest::threeBones(), g);
        instance.setParameter("pick", value);
        instance.update(0.1f, nullptr);
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(instance.nodeWeight(id), id == picked ? 1.0f : 0.0f) << value << " " << id;
    }
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.update(0.1f, nullptr);
    instance.setParameter("pick", 1.0f);
    instance.update(0.1f, nullptr);
    EXPECT_NEAR(instance.nodeWeight(2), 0.5f, 1e-6f);
    EXPECT_NEAR(instance.nodeWeight(1), 0.5f, 1e-6f);
    instance.update(0.1f, nullptr);
    EXPECT_NEAR(instance.nodeWeight(2), 1.0f, 1e-6f);
    EXPECT_EQ(instance.nodeWeight(1), 0.0f);
}

TEST(GraphInstance, BlendEndsAndSharedInputsAdvanceOnce) {
    for (const auto& [alpha, advanced0, advanced1] :
         {std::tuple{0.0f, true, false}, {1.0f, false, true}, {0.5f, true, true}}) {
        auto g = graphOf({clipNode(1, "Idle"), clipNode(2, "Walk"), node(3, Graph::Blend)}, 3);
        g->nodes[2].inputs = {1, 2};
        g->nodes[2].alpha = alpha;
        Instance instance;
        instance.bind(AnimTest::threeBones(), g);
        instance.update(0.1f, nullptr);
        EXPECT_EQ(instance.nodeTime(1) > 0.0f, advanced0) << alpha;
        EXPECT_EQ(instance.nodeTime(2) > 0.0f, advanced1) << alpha;
    }
    auto g = graphOf({clipNode(1, "Idle"), node(2, Graph::Blend)}, 2);
    g->nodes[1].inputs = {1, 1};
    g->nodes[1].alpha = 0.3f;
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.update(0.1f, nullptr);
    EXPECT_FLOAT_EQ(instance.nodeTime(1), 0.1f); // read twice, advanced once
    EXPECT_FLOAT_EQ(instance.nodeWeight(1), 0.7f); // the larger weight
    // Mid's y under Idle at 0.1 s is 1.05, the same from both reads.
    EXPECT_NEAR(instance.pose.pose.translations[1].y, 1.05f, 1e-5f);
}

TEST(GraphInstance, ClipsWrapWithTheirNotifiesAndRestartAfterAPause) {
    auto g = graphOf({clipNode(1, "Walk"), node(2, Graph::Blend)}, 2);
    g->nodes[0].notifies = {{"Start", 0.0f, 0.0f}, {"Late", 0.95f, 0.0f}, {"Early", 0.05f, 0.0f}};
    g->nodes[1].inputs = {1, 0};
    g->nodes[1].alpha = 0.0f;
    g->nodes[1].alphaParam = "off";
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.update(0.9f, nullptr);
    EXPECT_EQ(eventNames(instance.takeEvents(), 0), (std::vector<std::string>{"Start", "Early"}));
    instance.update(0.2f, nullptr);
    EXPECT_NEAR(instance.nodeTime(1), 0.1f, 1e-5f);
    EXPECT_EQ(eventNames(instance.takeEvents(), 0), (std::vector<std::string>{"Late", "Start", "Early"}));
    instance.setParameter("off", 1.0f); // input 1 is unconnected: the clip sits out one update
    instance.update(0.2f, nullptr);
    EXPECT_TRUE(instance.takeEvents().empty());
    instance.setParameter("off", 0.0f);
    instance.update(0.2f, nullptr);
    EXPECT_NEAR(instance.nodeTime(1), 0.2f, 1e-5f); // restarted from 0
    EXPECT_EQ(eventNames(instance.takeEvents(), 0), (std::vector<std::string>{"Start", "Early"}));
    // A rate of 1e38 takes the time out of the finite range: the node restarts instead of sampling NaN.
    g->nodes[0].rateParam = "rate";
    instance.setParameter("rate", 1e38f);
    instance.update(1e38f, nullptr);
    instance.update(1e38f, nullptr);
    EXPECT_TRUE(std::isfinite(instance.nodeTime(1)));
    for (const glm::vec3& t : instance.pose.pose.translations)
        EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.z));
}

TEST(GraphInstance, TheHeavierNodeLeadsItsSyncGroup) {
    auto g = graphOf({clipNode(1, "Walk", "Light"), clipNode(2, "Run", "Heavy"), node(3, Graph::Blend)}, 3);
    g->nodes[0].syncGroup = g->nodes[1].syncGroup = "feet";
    g->nodes[2].inputs = {1, 2};
    g->nodes[2].alpha = 0.7f;
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.update(0.1f, nullptr);
    EXPECT_EQ(instance.syncGroupLeader("feet"), "Heavy");
    for (int i = 0; i < 3; ++i) {
        instance.update(0.05f, nullptr);
        // The follower (1 s) takes the leader's (0.5 s) phase.
        EXPECT_NEAR(instance.nodeTime(1) / 1.0f, instance.nodeTime(2) / 0.5f, 1e-5f);
    }
    EXPECT_EQ(instance.syncGroupLeader("nobody"), "");
    // Without the heavy node the group has no leader after one update, and the other plays at its own rate.
    g->nodes[2].alpha = 0.0f;
    instance.update(0.05f, nullptr);
    instance.update(0.05f, nullptr);
    EXPECT_EQ(instance.syncGroupLeader("feet"), "Light");
    const float before = instance.nodeTime(1);
    instance.update(0.05f, nullptr);
    EXPECT_NEAR(instance.nodeTime(1) - before, 0.05f, 1e-5f);
}

TEST(GraphInstance, RootMotionModes) {
    int32_t mode = -7;
    EXPECT_TRUE(Anim::parseRootMotion("montages_only", mode));
    EXPECT_EQ(mode, Anim::RootMotionMontages);
    EXPECT_STREQ(Anim::rootMotionName(mode), "montages");
    EXPECT_FALSE(Anim::parseRootMotion("sideways", mode));
    EXPECT_EQ(mode, Anim::RootMotionMontages);

    auto settings = std::make_shared<Anim::ClipSettingsFile>();
    settings->entryFor("Walk").rootMotion.enabled = true;
    settings->entryFor("Walk").rootMotion.bone = "Root";
    for (const auto& [rootMode, handed, rootMoves] :
         {std::tuple{Anim::RootMotionNone, false, true}, {Anim::RootMotionIgnore, false, false},
          {Anim::RootMotionMontages, false, true}, {Anim::RootMotionEverything, true, false}}) {
        auto g = graphOf({clipNode(1, "Walk")}, 1);
        g->rootMotion = rootMode;
        Instance instance;
        instance.bind(AnimTest::threeBones(), g);
        instance.clipSettings = settings;
        instance.update(0.25f, nullptr);
        EXPECT_EQ(instance.rootMotionDelta.valid, handed) << rootMode;
        if (handed) {
            EXPECT_NEAR(instance.rootMotionDelta.translation.z, 0.5f, 1e-4f);
        }
        EXPECT_EQ(instance.pose.pose.translations[0].z > 0.1f, rootMoves) << rootMode;
    }
}

/// Ground -> Air on "jump" (priority 0), Ground -> Hurt on "hit" (priority 2), "*" -> Ground on "reset",
/// Hurt -> Ground automatically when its clip nears the end.
std::shared_ptr<Graph> machineGraph() {
    auto g = graphOf({clipNode(1, "Idle"), clipNode(2, "Walk"), clipNode(3, "Run"), node(4, Graph::StateMachine, "Body")},
                     4);
    g->parameters = {{"jump", Graph::Trigger, 0.0f}, {"hit", Graph::Bool, 0.0f}, {"reset", Graph::Bool, 0.0f}};
    Graph::Node& m = g->nodes[3];
    m.entry = "Ground";
    m.states = {{"Ground", 1}, {"Air", 2}, {"Hurt", 3}};
    g->nodes[2].loop = false;
    auto transition = [](const char* from, const char* to, const char* param, int priority) {
        Graph::Transition t;
        t.from = from;
        t.to = to;
        t.duration = 0.0f;
        t.priority = priority;
        if (param)
            t.conditions.push_back({param, "true", 0.0f});
        return t;
    };
    m.transitions = {transition("Ground", "Air", "jump", 0), transition("Ground", "Hurt", "hit", 2),
                     transition("*", "Ground", "reset", 0), transition("Hurt", "Ground", nullptr, 0)};
    m.transitions[3].automatic = true;
    m.transitions[3].duration = 0.25f;
    return g;
}

TEST(StateMachines, EntryPriorityTriggersAndEvents) {
    auto g = machineGraph();
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.fireTrigger("jump");
    instance.update(0.1f, nullptr); // entering: no transition yet
    EXPECT_EQ(instance.currentStateName(""), "Ground");
    EXPECT_EQ(eventNames(instance.events, 6), (std::vector<std::string>{"Ground"}));
    EXPECT_EQ(instance.events.back().source, "Body");
    instance.takeEvents();

    instance.fireTrigger("jump");
    instance.setParameter("hit", 1.0f);
    instance.update(0.1f, nullptr); // both pass: the higher priority wins
    EXPECT_EQ(instance.currentStateName("Body"), "Hurt");
    const auto events = instance.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, 7);
    EXPECT_EQ(events[0].name, "Ground");
    EXPECT_EQ(events[1].type, 6);
    EXPECT_EQ(events[1].name, "Hurt");
    instance.setParameter("hit", 0.0f);

    // Hurt's clip (Run, 0.5 s, not looping, now at 0.1 s) leaves its state when 0.25 s or less remain.
    instance.update(0.1f, nullptr); // 0.4 s remained before the choice
    EXPECT_EQ(instance.currentStateName("Body"), "Hurt");
    instance.update(0.1f, nullptr); // 0.3 s remained before the choice
    EXPECT_EQ(instance.currentStateName("Body"), "Hurt");
    instance.update(0.1f, nullptr); // 0.2 s remained
    EXPECT_EQ(instance.currentStateName("Body"), "Ground");
    EXPECT_EQ(instance.timeInState(""), 0.1f);

    // "*" never fires toward the current state; a trigger is consumed by the transition that used it.
    instance.setParameter("reset", 1.0f);
    instance.takeEvents();
    instance.update(0.1f, nullptr);
    EXPECT_TRUE(eventNames(instance.events, 7).empty());
    instance.setParameter("reset", 0.0f);
    instance.fireTrigger("jump");
    instance.update(0.1f, nullptr);
    EXPECT_EQ(instance.currentStateName(""), "Air");
    EXPECT_EQ(instance.floatParameter("jump", -1.0f), 0.0f);
    // A dt of 0 takes no transition.
    instance.setParameter("reset", 1.0f);
    instance.update(0.0f, nullptr);
    EXPECT_EQ(instance.currentStateName(""), "Air");
    EXPECT_EQ(instance.currentStateName("Nobody"), "");
}

TEST(StateMachines, ATriggerTakenByOneMachineIsGoneForTheNext) {
    auto g = machineGraph();
    Graph::Node second = g->nodes[3];
    second.id = 5;
    second.name = "Legs";
    g->nodes.push_back(second);
    Graph::Node both = node(6, Graph::Blend);
    both.inputs = {4, 5};
    both.alpha = 0.5f;
    g->nodes.push_back(both);
    g->output = 6;
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.update(0.1f, nullptr);
    instance.fireTrigger("jump");
    instance.update(0.1f, nullptr);
    EXPECT_EQ(instance.currentStateName("Body"), "Air"); // evaluated first, it takes the trigger
    EXPECT_EQ(instance.currentStateName("Legs"), "Ground");
}

TEST(StateMachines, BlendsFollowTheirCurveAndRestartFromTheScreen) {
    auto g = machineGraph();
    g->nodes[3].transitions[0].duration = 0.4f;
    g->nodes[3].transitions[0].curve = int32_t(Anim::BlendCurve::EaseInOut);
    Instance instance;
    instance.bind(AnimTest::threeBones(), g);
    instance.update(0.1f, nullptr);
    instance.fireTrigger("jump");
    instance.update(0.2f, nullptr); // half the duration: weight 0.5 to the new state
    EXPECT_TRUE(instance.isTransitioning(""));
    EXPECT_NEAR(instance.nodeWeight(2), 0.5f, 1e-5f);
    EXPECT_NEAR(instance.nodeWeight(1), 0.5f, 1e-5f);
    instance.setParameter("reset", 1.0f); // a new transition during the blend starts from the snapshot
    g->nodes[3].transitions[2].duration = 0.4f;
    instance.update(0.1f, nullptr);
    EXPECT_EQ(instance.currentStateName(""), "Ground");
    EXPECT_EQ(instance.nodeWeight(2), 0.0f); // the state left is not evaluated again
    EXPECT_TRUE(instance.nodeStates[3].fromSnapshot);
}

TEST(Montages, SlotsCrossFadesAndQueries) {
    auto g = graphOf({clipNode(1, "Idle"), node(2, Graph::Slot)}, 2);
    g->nodes[1].inputs = {1};
    auto model = AnimTest::threeBones();
    Instance instance;
    instance.bind(model, g);
    auto montage = [](const char* name, const char* clip, const char* slot) {
        auto m = std::make_shared<Anim::Montage>();
        m->name = name;
        m->slot = slot;
        m->segments.push_back({clip, 0.0f, -1.0f, 1.0f, 1});
        m->sections.push_back({"Default", 0.0f, "Default"});
        m->blendIn = 0.2f;
        m->blendOut = 0.2f;
        return m;
    };
    instance.playMontage(montage("A", "Slide", "DefaultSlot"), 1.0f, "");
    instance.update(0.2f, nullptr);
    EXPECT_TRUE(instance.isMontagePlaying("A"));
    instance.playMontage(montage("B", "Walk", "DefaultSlot"), 1.0f, "");
    EXPECT_FALSE(instance.isMontagePlaying("A")); // blending out is not playing
    EXPECT_TRUE(instance.isMontagePlaying(""));
    EXPECT_EQ(instance.findMontage("")->montage->name, "B");
    instance.update(0.1f, nullptr);
    EXPECT_EQ(instance.montages.size(), 2u); // both layered during the cross-fade
    instance.update(0.15f, nullptr);
    ASSERT_EQ(instance.montages.size(), 1u);
    EXPECT_EQ(instance.montages[0].montage->name, "B");

    instance.playMontage(montage("C", "Idle", "Upper"), 1.0f, ""); // another slot plays beside it
    instance.update(0.3f, nullptr);
    EXPECT_TRUE(instance.isMontagePlaying("B"));
    EXPECT_TRUE(instance.isMontagePlaying("C"));
    EXPECT_FLOAT_EQ(instance.montages[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(instance.montages[1].weight, 1.0f);
    EXPECT_FALSE(instance.jumpToSection("Nowhere", ""));
    EXPECT_TRUE(instance.jumpToSection("Default", "C"));
    instance.stopMontages("", -1.0f);
    EXPECT_FALSE(instance.isMontagePlaying(""));
    instance.update(0.25f, nullptr);
    EXPECT_TRUE(instance.montages.empty());

    // playAnimation: without loop the montage blends out by itself and ends.
    instance.playAnimation("Run", 0.0f, 0.1f, 1.0f, false, "DefaultSlot");
    instance.update(0.1f, nullptr);
    EXPECT_NEAR(instance.pose.pose.translations[0].z, 0.8f, 1e-4f); // full weight: Run at 0.1 s
    for (int i = 0; i < 6; ++i)
        instance.update(0.1f, nullptr);
    EXPECT_TRUE(instance.montages.empty());
}

TEST(Montages, RootMotionByModeAndMask) {
    auto settings = std::make_shared<Anim::ClipSettingsFile>();
    settings->entryFor("Walk").rootMotion.enabled = true;
    settings->entryFor("Walk").rootMotion.bone = "Root";
    for (const auto& [mode, masked, handed, rootMoves] :
         {std::tuple{Anim::RootMotionMontages, false, true, false}, {Anim::RootMotionMontages, true, false, false},
          {Anim::RootMotionIgnore, false, false, false}, {Anim::RootMotionNone, false, false, true}}) {
        auto g = graphOf({node(1, Graph::Rest)}, 1);
        g->rootMotion = mode;
        Instance instance;
        instance.bind(AnimTest::threeBones(), g);
        instance.clipSettings = settings;
        auto m = std::make_shared<Anim::Montage>();
        m->name = "Step";
        m->segments.push_back({"Walk", 0.0f, -1.0f, 1.0f, 1});
        m->blendIn = 0.0f;
        if (masked)
            m->mask.bone = "Root";
        instance.playMontage(m, 1.0f, "");
        instance.update(0.25f, nullptr);
        EXPECT_EQ(instance.rootMotionDelta.valid, handed) << mode << masked;
        if (handed) {
            EXPECT_NEAR(instance.rootMotionDelta.translation.z, 0.5f, 1e-4f);
        }
        EXPECT_EQ(instance.pose.pose.translations[0].z > 0.1f, rootMoves) << mode << masked;
    }
}

/// A digest of a run of the locomotion graph on the 65-bone model: every pose and root-motion bit.
uint64_t locomotionDigest() {
    auto model = AnimTest::sixtyFiveBones();
    auto g = std::make_shared<Graph>(Anim::makeLocomotionGraph("Idle", "Walk", "Run", "Idle", 1.3f, 3.1f));
    g->rootMotion = Anim::RootMotionEverything;
    auto settings = std::make_shared<Anim::ClipSettingsFile>();
    settings->entryFor("Walk").rootMotion.enabled = true;
    settings->entryFor("Run").rootMotion.enabled = true;
    Instance instance;
    instance.bind(model, g);
    instance.clipSettings = settings;
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (int frame = 0; frame < 240; ++frame) {
        instance.setParameter("speed", 3.0f * std::sin(float(frame) * 0.05f) + 1.5f);
        instance.setParameter("grounded", frame % 90 < 70 ? 1.0f : 0.0f);
        instance.update(1.0f / 60.0f, nullptr);
        mix(instance.pose.pose.translations.data(), instance.pose.pose.translations.size() * sizeof(glm::vec3));
        mix(instance.pose.pose.rotations.data(), instance.pose.pose.rotations.size() * sizeof(glm::vec4));
        mix(&instance.rootMotionDelta.translation, sizeof(glm::vec3));
        mix(&instance.rootMotionDelta.yaw, sizeof(float));
    }
    return hash;
}

TEST(GraphDeterminism, ASecondProcessEvaluatesTheSameBits) {
    const uint64_t here = locomotionDigest();
    if (const char* out = std::getenv("KELMOR_ANIM_DIGEST_FILE")) {
        TestSupport::writeFile(out, std::to_string(here));
        return;
    }
    TestSupport::TempDir folder;
    const std::string file = folder.file("digest.txt");
    ::setenv("KELMOR_ANIM_DIGEST_FILE", file.c_str(), 1);
    const pid_t pid = ChildProcess::start("/proc/self/exe",
                                          {"--gtest_filter=GraphDeterminism.ASecondProcessEvaluatesTheSameBits"},
                                          folder.file("out.txt"), folder.file("err.txt"));
    ::unsetenv("KELMOR_ANIM_DIGEST_FILE");
    ASSERT_GT(pid, 0);
    const int status = ChildProcess::wait(pid, std::chrono::seconds(120));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TestSupport::readFile(folder.file("out.txt"));
    EXPECT_EQ(TestSupport::readFile(file), std::to_string(here));
}

} // namespace
