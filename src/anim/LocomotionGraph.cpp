// The default locomotion graph, built node by node.

#include "anim/LocomotionGraph.h"

namespace Anim {

namespace {

std::shared_ptr<BlendSpace> idleWalkRun(const std::string& idle, const std::string& walk, const std::string& run,
                                        float w, float top) {
    auto space = std::make_shared<BlendSpace>();
    space->name = "IdleWalkRun";
    space->dimensions = 1;
    space->axisNames[0] = "Speed";
    space->axisMin.x = 0.0f;
    space->axisMax.x = top;
    auto sample = [](const std::string& clip, float x, bool sync, float speed) {
        BlendSample s;
        s.clip = clip;
        s.x = x;
        s.sync = sync;
        s.speed = speed;
        return s;
    };
    space->samples = {sample(idle, 0.0f, false, -1.0f), sample(walk, 0.55f * w, true, w), sample(walk, w, true, -1.0f),
                      sample(run, top, true, -1.0f)};
    space->sync = true;
    space->loop = true;
    space->smoothing = 0.0f;
    space->matchAxisSpeed = true;
    space->matchSpeedMin = 0.55f;
    space->matchSpeedMax = 1.75f;
    space->notifies = {{"FootL", 0.0f, 0.0f}, {"FootR", 0.5f, 0.0f}};
    return space;
}

Graph::Transition onGrounded(const std::string& from, const std::string& to, float duration, const char* op) {
    Graph::Transition t;
    t.from = from;
    t.to = to;
    t.duration = duration;
    t.curve = int32_t(BlendCurve::Smooth);
    Graph::Condition condition;
    condition.param = "grounded";
    condition.op = op;
    t.conditions.push_back(condition);
    return t;
}

} // namespace

Graph makeLocomotionGraph(const std::string& idleClip, const std::string& walkClip, const std::string& runClip,
                          const std::string& airClip, float walkSpeed, float runSpeed) {
    const float w = walkSpeed > 0.1f ? walkSpeed : 0.1f;
    const float top = runSpeed > w + 0.1f ? runSpeed : w + 0.1f;

    Graph graph;
    graph.name = "Locomotion";
    graph.rootMotion = RootMotionMontages;
    graph.output = 4;
    graph.parameters = {{"speed", Graph::Float, 0.0f}, {"grounded", Graph::Bool, 1.0f}};

    Graph::Node ground;
    ground.id = 1;
    ground.kind = Graph::BlendSpaceNode;
    ground.name = "Ground";
    ground.x = 40.0f;
    ground.y = 60.0f;
    ground.paramX = "speed";
    ground.blendSpace = idleWalkRun(idleClip, walkClip, runClip, w, top);

    Graph::Node air;
    air.id = 2;
    air.kind = Graph::Clip;
    air.name = "Air";
    air.x = 40.0f;
    air.y = 220.0f;
    air.clip = airClip;

    Graph::Node machine;
    machine.id = 3;
    machine.kind = Graph::StateMachine;
    machine.name = "Locomotion";
    machine.x = 320.0f;
    machine.y = 120.0f;
    machine.entry = "Ground";
    machine.states = {{"Ground", 1, 80.0f, 120.0f}, {"Air", 2, 360.0f, 120.0f}};
    machine.transitions = {onGrounded("Ground", "Air", 0.15f, "false"), onGrounded("Air", "Ground", 0.18f, "true")};

    Graph::Node slot;
    slot.id = 4;
    slot.kind = Graph::Slot;
    slot.name = "Actions";
    slot.x = 600.0f;
    slot.y = 120.0f;
    slot.inputs = {3};
    slot.slot = "DefaultSlot";

    graph.nodes = {std::move(ground), std::move(air), std::move(machine), std::move(slot)};
    return graph;
}

} // namespace Anim
