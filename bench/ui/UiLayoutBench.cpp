// One layout of a 1,000-widget tree (unwrapped texts in horizontal boxes inside a vertical box, and a grid of
// texts), against HarfBuzz shaping the same texts in the same font and summing their advances. Both sides work from
// warm caches: the UI's font caches fill in the first layout, HarfBuzz's font is made once.

#include "BenchRatios.h"

#include "ui/Fonts.h"
#include "ui/Tree.h"

#include <hb.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const char* const kInter = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";

std::vector<std::string> texts() {
    static const std::vector<std::string> all = [] {
        const char* words[] = {"Score", "Health", "Options", "Play again", "Settings", "Volume", "Quality",
                               "Ammunition", "Wave", "Players online", "Victory", "Keyboard", "Waiting..."};
        std::vector<std::string> list;
        for (int i = 0; i < 960; ++i) list.push_back(std::string(words[i % 13]) + " " + std::to_string(i * 37));
        return list;
    }();
    return all;
}

std::unique_ptr<UI::Tree> makeTree() {
    UI::setPathResolver([](const std::string& path) { return path == UI::Fonts::kDefaultFont ? kInter : path; });
    auto tree = std::make_unique<UI::Tree>();
    tree->rule = UI::RuleNone;
    auto column = UI::defaultWidget(UI::VerticalBox);
    column->anchorMax = {1, 1};
    column->offsets = glm::vec4(0.0f);
    const std::vector<std::string>& all = texts();
    std::size_t next = 0;
    for (int row = 0; row < 32; ++row) {
        auto line = UI::defaultWidget(UI::HorizontalBox);
        line->spacing = 4;
        for (int i = 0; i < 20; ++i) {
            auto text = UI::defaultWidget(UI::Text);
            text->text = all[next++];
            text->fontSize = 20;
            line->insertChild(std::move(text), -1);
        }
        column->insertChild(std::move(line), -1);
    }
    auto grid = UI::defaultWidget(UI::Grid);
    grid->columns = 16;
    grid->spacing = 2;
    while (next < all.size()) {
        auto text = UI::defaultWidget(UI::Text);
        text->text = all[next++];
        text->fontSize = 20;
        grid->insertChild(std::move(text), -1);
    }
    column->insertChild(std::move(grid), -1);
    tree->add(nullptr, column, -1);
    return tree;
}

void LayoutTree(benchmark::State& state) {
    std::unique_ptr<UI::Tree> tree = makeTree();
    std::size_t widgets = 0;
    tree->forEach([&widgets](UI::Widget&) { ++widgets; });
    tree->layout({1920, 1080}, 1.0f);
    for (auto _ : state) {
        tree->layout({1920, 1080}, 1.0f);
        benchmark::DoNotOptimize(tree->root->desiredSize);
    }
    state.counters["widgets"] = static_cast<double>(widgets);
}
BENCHMARK(LayoutTree)->Unit(benchmark::kMicrosecond);

void HarfBuzzShaping(benchmark::State& state) {
    hb_blob_t* blob = hb_blob_create_from_file(kInter);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    const std::vector<std::string>& all = texts();
    for (auto _ : state) {
        long long total = 0;
        for (const std::string& text : all) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
            for (unsigned i = 0; i < count; ++i) total += positions[i].x_advance;
        }
        benchmark::DoNotOptimize(total);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(HarfBuzzShaping)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter({{"layout of the tree / HarfBuzz shaping its texts", "LayoutTree", "HarfBuzzShaping", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
