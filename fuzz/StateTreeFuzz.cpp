// Fuzzes state tree files (".kstatetree"): the input is the whole text of a file, comments allowed. What reads
// is written and read back to the same document, linked (every linked asset read as the input itself, so a
// tree may link itself), edited on a copy, and run for 100 ticks on a host that knows a few task and condition
// types and sends events.

#include "core/JsonParse.h"
#include "gameplay/ai/StateTree.h"
#include "gameplay/ai/StateTreeInstance.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error, Json::Comments::Skipped)) {
        return 0;
    }
    auto tree = std::make_shared<AI::StateTree>();
    if (!tree->parse(document, &error)) {
        if (error.empty()) {
            std::abort(); // a failure always says why
        }
        return 0;
    }
    const nlohmann::json written = tree->toJson();
    AI::StateTree again;
    if (!again.parse(written, &error) || again.toJson() != written) {
        std::abort();
    }
    tree->link([&](const std::string&) {
        auto asset = std::make_shared<AI::StateTree>();
        return asset->parse(document) ? asset : nullptr;
    });

    AI::StateTree edited = *tree;
    const auto count = std::int32_t(edited.states.size());
    edited.move(count / 2, -1);
    edited.add("New", count - 1);
    edited.remove(0);
    edited.move(0, 3);
    edited.link(nullptr);

    AI::StateTreeInstance instance;
    AI::Blackboard board;
    AI::StateTreeHost host;
    int calls = 0;
    host.task = [&](const AI::StateTreeTask& task, AI::StateTreeTaskContext& context, float, AI::Status& status) {
        ++calls;
        if (task.type == "ping") {
            instance.sendEvent(task.name);
        }
        status = calls % 3 == 0 ? AI::Status::Success : calls % 7 == 0 ? AI::Status::Failure : AI::Status::Running;
        context.run.memory = calls;
        return task.type != "unknown";
    };
    host.exitTask = [&](const AI::StateTreeTask&, AI::StateTreeTaskContext&) { ++calls; };
    host.condition = [&](const AI::StateTreeCondition& condition, const AI::Blackboard&, bool& result) {
        result = (calls++ & 1) != 0;
        return condition.type == "flag";
    };
    host.log = [](const std::string&) {};
    instance.start(tree, board, host, nlohmann::json{{"alert", true}});
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 3) {
            instance.sendEvent("Alarm.Fire");
        }
        if (instance.tick(0.25f, board, host) != AI::StateTreeInstance::Running && i % 25 == 0) {
            instance.start(tree, board, host);
        }
        (void)instance.activePathText();
    }
    instance.stop(board, host);
    return 0;
}
