#pragma once
/// The records an animation graph asset is made of: the graph, its
/// parameters, its nodes (one flat record whatever the node type, with the
/// defaults the graph reader starts from), the node type table, and the
/// states, transitions and conditions of state-machine nodes. The graph
/// subsystem reads, writes, validates and runs them; graphs are shared
/// read-only once loaded.

#include "anim/AnimRecords.h"
#include "anim/BlendSpace.h"
#include "anim/Montage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Anim {

struct Graph {
    struct Parameter {
        std::string name;
        int32_t type = 0; ///< 0 float, 1 bool, 2 int, 3 trigger
        float defaultValue = 0.0f; ///< JSON "default"
    };

    enum NodeType : int32_t {
        Clip = 0,
        Rest = 1,
        BlendSpaceNode = 2,
        AimOffset = 3,
        Blend = 4,
        Select = 5,
        Additive = 6,
        Layered = 7,
        Slot = 8,
        StateMachine = 9,
        SavePose = 10,
        UsePose = 11,
        Mirror = 12,
        PoseAssetNode = 13,
        CompositeNode = 14,
        ControlRig = 15,
        MotionMatching = 16,
    };

    struct NodeTypeInfo {
        int32_t value;
        const char* jsonName;
        const char* displayName;
    };
    /// The 17 node types in value order.
    static const NodeTypeInfo nodeTypes[17];
    /// JSON name of a type; "clip" for a value outside the table.
    static const char* nodeTypeName(int32_t type);
    /// Type of a JSON name; -1 when the name is not in the table.
    static int32_t nodeTypeFromName(const std::string& name);

    struct Condition {
        std::string param;
        std::string op = ">";
        float value = 0.0f;
    };

    struct Transition {
        std::string from = "*";
        std::string to;
        std::vector<Condition> conditions;
        float duration = 0.2f; ///< seconds
        int32_t curve = int32_t(BlendCurve::Smooth);
        bool automatic = false;
        float remaining = -1.0f; ///< seconds; negative: duration
        int32_t priority = 0;
        bool inertial = false;
    };

    struct State {
        std::string name;
        int32_t node = 0;
        float x = 0.0f, y = 0.0f;
    };

    struct Node {
        int32_t id = 0;
        int32_t type = Clip;
        std::string name;
        float x = 0.0f, y = 0.0f;
        std::vector<int32_t> inputs;
        std::string clip;
        bool loop = true;
        float rate = 1.0f;
        std::string rateParam;
        std::vector<Notify> notifies;
        std::string asset;
        std::shared_ptr<BlendSpace> blendSpace; ///< inline, shared by copies
        std::string paramX, paramY;
        float alpha = 1.0f;
        std::string alphaParam;
        std::string param;
        float blendTime = 0.2f; ///< seconds
        std::string bone;
        int32_t blendDepth = 0;
        bool meshSpace = false;
        std::string slot = "DefaultSlot";
        std::string cache;
        std::string refClip;
        float refTime = 0.0f;
        std::vector<State> states;
        std::vector<Transition> transitions;
        std::string entry;
        std::string syncGroup;
        std::string tags;
        float interval = 0.1f;
        float bias = 0.3f;
        float rateMin = 1.0f;
        float rateMax = 1.0f;
        bool footLock = false;
    };

    std::string name;
    std::string model;
    std::vector<Parameter> parameters;
    std::vector<Node> nodes;
    int32_t output = 0;
    int32_t rootMotion = 2; ///< 0 none, 1 ignore, 2 montages, 3 everything
};

} // namespace Anim
