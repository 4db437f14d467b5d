// Tag queries on arbitrary bytes: a parse either fails with a message and leaves the empty query, or gives nodes
// that each come after their operands; matching any list then ends without recursion.

#include "scene/gameplay/data/Tags.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GameFramework::Tags::Query query;
    std::string error;
    if (!query.parse(text, &error)) {
        if (error.empty() || !query.nodes.empty() || query.root != -1 || !query.matches({})) {
            std::abort();
        }
        return 0;
    }
    for (std::size_t i = 0; i < query.nodes.size(); ++i) {
        const auto& node = query.nodes[i];
        if (node.left >= static_cast<std::int32_t>(i) || node.right >= static_cast<std::int32_t>(i) ||
            (node.op == 't') == node.tag.empty()) {
            std::abort();
        }
    }
    const GameFramework::TagList lists[] = {{}, {"a"}, {"Enemy.Bot", "State.Dead"}, {std::string(text)}};
    for (const GameFramework::TagList& list : lists) {
        (void)query.matches(list);
    }
    return 0;
}
