#pragma once
/// State trees: the hierarchical state machines that describe how an AI actor
/// behaves. A tree holds named states nested in one another, each with enter
/// conditions, tasks and transitions, plus tree-wide parameters, evaluators
/// and global tasks. It is read from and written to ".kstatetree" files,
/// linked (names turned into indices, linked tree files copied in), shared by
/// the cache through a shared pointer and run per actor by
/// `AI::StateTreeInstance`.
///
/// The model's invariants, kept by parsing, linking and editing:
/// 1. `states` is in pre-order: a state comes before all its descendants, and
///    a subtree is one contiguous run of indices.
/// 2. `parent` and `children` agree; `children` is ascending.
/// 3. The tree's own states (origin 0) come first; copies that linking brought
///    in (origin n >= 1) follow and are dropped at the start of each linking.
/// 4. Top states have parent -1 (copied top states too).
/// 5. After linking, each state's `targets` has one entry per transition.
///
/// Every record is a plain value: copies are deep. A tree is filled on one
/// thread and then only read by the instances that share it.

#include "core/Files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AI {

/// A condition: an enter condition of a state, a condition of a transition, or one nested in another.
struct StateTreeCondition {
    std::string type = "key";
    std::string key;          ///< the blackboard key looked at
    std::string op = "true";  ///< the comparison ("true", "false", "exists", "==", "!=", "<", "<=", ">", ">=")
    nlohmann::json value;     ///< compared against; null when none
    bool invert = false;      ///< the result is negated
    std::vector<StateTreeCondition> conditions; ///< nested conditions of "all", "any" and "not"
    nlohmann::json params = nlohmann::json::object(); ///< the whole object as read
};

/// A task of a state, an evaluator or a global task.
struct StateTreeTask {
    std::string type = "wait";
    std::string name;
    nlohmann::json params = nlohmann::json::object(); ///< the whole object as read, every key included
    bool complete = true; ///< whether its end counts toward its state's completion
};

class StateTree {
public:
    enum class StateType : std::uint8_t { state = 0, group = 1, linked = 2, linked_asset = 3, subtree = 4 };
    enum class Selection : std::uint8_t { children = 0, enter = 1, random = 2 };
    enum class Completion : std::uint8_t { any = 0, all = 1 };
    enum class Trigger : std::uint8_t { completed = 0, succeeded = 1, failed = 2, tick = 3, event = 4 };

    /// Codes of `State::targets` other than a state index.
    static constexpr std::int32_t kTargetNone = -1;
    static constexpr std::int32_t kTargetNext = -2;
    static constexpr std::int32_t kTargetRoot = -3;
    static constexpr std::int32_t kTargetSucceeded = -4;
    static constexpr std::int32_t kTargetFailed = -5;
    static constexpr std::int32_t kTargetUnresolved = -6;

    struct Parameter {
        std::string name;
        nlohmann::json value; ///< null when none was given
    };

    struct Transition {
        Trigger trigger = Trigger::completed;
        std::string event; ///< the event an `event` transition waits for
        std::vector<StateTreeCondition> conditions;
        std::string target; ///< a state name or "$next", "$root", "$succeeded", "$failed", "$none"; empty = "$root"
        float delay = 0.0f; ///< seconds waited before it is taken
        std::int32_t priority = 0;
        bool enabled = true;
    };

    struct State {
        std::string name = "State";
        StateType type = StateType::state;
        Selection selection = Selection::children;
        Completion completion = Completion::any;
        bool enabled = true;
        std::string link; ///< a `linked` state's subtree name, or a `linked_asset` state's file
        std::string description;
        std::vector<StateTreeCondition> enter;
        std::vector<StateTreeTask> tasks;
        std::vector<Transition> transitions;
        std::vector<std::int32_t> children; ///< ascending
        std::int32_t parent = -1;
        // Filled by linking, never stored:
        std::int32_t origin = 0;              ///< 0 for the file's own states, n for copies of the n-th import
        std::int32_t linkedState = -1;        ///< a `linked` state's resolved subtree
        std::vector<std::int32_t> assetRoots; ///< a `linked_asset` state's copied start states
        std::vector<std::int32_t> targets;    ///< one code per transition
    };

    /// Reads a linked asset's file into a fresh, unlinked tree; null when it cannot be read.
    using Loader = std::function<std::shared_ptr<StateTree>(const std::string& assetPath)>;

    std::string path; ///< the file read by `load`; empty otherwise
    std::vector<State> states;
    std::vector<Parameter> parameters;
    std::vector<StateTreeTask> evaluators;
    std::vector<StateTreeTask> globalTasks;
    bool isLinked = false;

    // The file (StateTreeFile.cpp).

    /// Replaces the content with the document's. False with the first problem's message in `error` (emptied
    /// first); a value of the wrong JSON type where a typed read happens fails with the JSON library's words.
    /// After a failure the tree is partly filled and is to be discarded.
    bool parse(const nlohmann::json& document, std::string* error = nullptr);
    nlohmann::json toJson() const;
    /// Writes `toJson` (indent 2, UTF-8, one final line feed) through Files::writeSafely.
    bool save(const std::string& file, std::string* error = nullptr) const;
    /// Reads the file (comments allowed), sets `path` and parses. On a read failure the tree is unchanged and
    /// `error` is "cannot open " + file or file + " is not valid JSON".
    bool load(const std::string& file, std::string* error = nullptr);
    /// The document of the built-in example tree.
    static nlohmann::json example();

    // Linking (StateTreeLink.cpp).

    /// Resolves links and targets into indices and copies linked assets in; returns the content problems found.
    std::vector<std::string> link(const Loader& loader);
    /// The first state, in index order, of the origin with the name; -1 when none.
    std::int32_t findState(const std::string& name, std::int32_t origin) const;
    /// Children from parents, ascending.
    void rebuildChildren();
    /// Own top states that are not subtrees, ascending.
    std::vector<std::int32_t> startStates() const;

    // Editing (StateTree.cpp).

    /// Adds a state named `name` under `parentIndex` (a top state when out of range); returns its index.
    std::int32_t add(const std::string& name, std::int32_t parentIndex);
    /// Removes the state and its subtree.
    void remove(std::int32_t index);
    /// Moves the state `offset` places among its siblings (negative: towards the first).
    void move(std::int32_t index, std::int32_t offset);

    static const char* stateTypeName(int value);
    static const char* selectionName(int value);
    static const char* triggerName(int value);
};

/// The read and linked tree of a file, shared and cached per path (compared byte for byte) and read again when
/// the file or a file it links changes; null when it cannot be read. Read failures are logged once per change
/// of the file, linking problems as warnings. Main thread only; entries live until the program ends.
std::shared_ptr<StateTree> stateTree(const std::string& path);

/// The loader `stateTree` hands to linking: reads the asset (resolved by Assets::resolvePath, else beside the
/// top tree file `treeFolder`) and records its path and stamp in `dependencies`. A path outside the places
/// Assets::liesInside allows is not read.
struct StateTreeDependency {
    std::string path;
    Files::FileStamp stamp;
};
std::shared_ptr<StateTree> loadStateTree(const std::string& assetPath, const std::string& treeFolder,
                                         std::vector<StateTreeDependency>& dependencies);

} // namespace AI
