#pragma once
/// The animation graph asset: its parameters, its nodes (one flat record
/// whatever the node kind, with the defaults the graph reader starts from),
/// the node kind table, and the states, transitions and conditions of
/// state-machine nodes; with its validation, its ".kanim" file form and the
/// process-wide cache of loaded graphs.
///
/// A graph is pure data: nodes refer to each other by id (0 = none), states
/// by name, so graphs copy freely (an inline blend space is shared by the
/// copies). Once loaded it is shared read-only by every running instance.
/// The loader and its cache belong to the main thread.

#include "anim/AnimRecords.h"
#include "anim/BlendSpace.h"
#include "anim/Montage.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Anim {

/// How a graph's root motion is taken: 0 none, 1 ignore, 2 montages, 3 everything.
enum RootMotionMode : int32_t {
    RootMotionNone = 0,
    RootMotionIgnore = 1,
    RootMotionMontages = 2,
    RootMotionEverything = 3
};

/// "none", "ignore", "everything"; "montages" for any other value.
const char* rootMotionName(int32_t mode);
/// Accepts "none", "ignore", "montages", "montages_only", "everything";
/// false (mode unchanged) for any other text.
bool parseRootMotion(const std::string& text, int32_t& mode);

struct Graph {
    enum ParamType : int32_t { Float = 0, Bool = 1, Int = 2, Trigger = 3 };

    struct Parameter {
        std::string name;
        int32_t type = Float; ///< a ParamType
        float defaultValue = 0.0f; ///< JSON "default"; bools 0 or 1, triggers 0
    };

    enum NodeKind : int32_t {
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

    struct NodeKindInfo {
        int32_t value;
        const char* typeName; ///< the file's "type"
        const char* title; ///< the display name
    };
    /// The 17 node kinds in value order.
    static const NodeKindInfo nodeKinds[17];
    /// Kind of a file type name; -1 when the name is not in the table.
    static int32_t nodeKindFromName(const std::string& name);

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
        int32_t id = 0; ///< > 0 and unique in a valid graph
        int32_t kind = Clip;
        std::string name;
        float x = 0.0f, y = 0.0f;
        std::vector<int32_t> inputs; ///< node ids; 0 = not connected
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

        /// Position of the state called `name` (exact text); -1 when none.
        int32_t stateIndex(const std::string& name) const;
    };

    std::string name;
    std::string model;
    std::vector<Parameter> parameters;
    std::vector<Node> nodes;
    int32_t output = 0; ///< id of the result node; 0 = none
    int32_t rootMotion = RootMotionMontages; ///< a RootMotionMode

    /// The node's name, else its kind's title, a blank and its id.
    static std::string nodeLabel(const Node& node);
    /// The node with that id, or null.
    const Node* findNode(int32_t id) const;
    /// Position of the node with that id in `nodes`; -1 when none.
    int32_t nodeIndex(int32_t id) const;
    /// The largest node id plus 1, at least 1.
    int32_t nextNodeId() const;
    /// Position of the parameter called `name`; -1 when none.
    int32_t parameterIndex(const std::string& parameterName) const;

    /// True when the graph can run; else false with one sentence naming the
    /// node at fault (the error text is untouched on success).
    bool validate(std::string* error = nullptr) const;

    /// The ".kanim" document.
    nlohmann::json toJson() const;
    /// Replaces the graph with the document's content, then validates it.
    /// Raises nlohmann's type error for a value of the wrong JSON type.
    bool fromJson(const nlohmann::json& j, std::string* error = nullptr);
    /// toJson written through writeJsonFile.
    bool save(const std::string& path, std::string* error = nullptr) const;
    /// readJsonFile, then fromJson; never throws.
    bool load(const std::string& path, std::string* error = nullptr);
};

/// Type name of a node kind ("clip" outside the table).
const char* nodeKindName(int32_t kind);
/// Display name of a node kind ("Clip" outside the table).
const char* nodeKindTitle(int32_t kind);

/// The shared graph of a content path, read once per run; null for an empty
/// path or a failed load (logged once under "LogAsset"). Main thread.
std::shared_ptr<const Graph> loadGraph(const std::string& path);
/// Forgets every cached graph; instances keep theirs.
void clearGraphCache();

} // namespace Anim
