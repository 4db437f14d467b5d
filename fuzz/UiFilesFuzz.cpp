// Fuzzes widget and theme files: the input is the whole text of a ".kui" file (and, read as a theme document, of
// the theme it names). What loads is restyled by the input's own theme, laid out for two viewports, driven through
// frames of pointer, key and text input, written, and read back under the same theme to the same document.

#include "core/JsonParse.h"
#include "ui/Screen.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

/// A folder for the file under test; the UI's paths resolve inside it only (no fonts: text measures by lines).
struct Scratch {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("kelmor-ui-fuzz-" + std::to_string(getpid()));
    Scratch() {
        std::filesystem::create_directories(root);
        UI::setPathResolver([folder = root.string()](const std::string& path) {
            return path.empty() || path[0] == '/' || path.find("..") != std::string::npos ? folder + "/none"
                                                                                            : folder + "/" + path;
        });
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
};

void drive(UI::Screen& screen) {
    const glm::vec2 points[] = {{10, 10}, {200, 120}, {205, 128}, {640, 360}, {100, 500}};
    for (int frame = 0; frame < 10; ++frame) {
        UI::Input input;
        input.pointer = points[frame % 5];
        input.hasPointer = frame != 7;
        input.pointerDown = frame % 3 == 1;
        input.wheel = frame == 4 ? 1.0f : 0.0f;
        input.next = frame == 2;
        input.accept = frame == 3 || frame == 8;
        input.down = frame == 5;
        input.left = frame == 6;
        input.backspace = frame == 6;
        input.text = frame == 5 ? "a\xC3\xA9" : "";
        screen.update(input, frame < 5 ? glm::vec2(1280, 720) : glm::vec2(640, 1136), 0.26f);
        screen.takeEvents();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(scratch.root / "screen.kui", std::ios::binary) << text;
    std::ofstream(scratch.root / "theme.kuitheme", std::ios::binary) << text;

    auto tree = std::make_unique<UI::Tree>();
    std::string error;
    if (!tree->load("screen.kui", &error)) {
        return 0;
    }
    nlohmann::json document;
    if (Json::parse(text, document, error)) {
        UI::Theme theme;
        theme.read(document);
        tree->setTheme(theme, "theme.kuitheme");
    }
    for (const UI::Animation& animation : tree->animations) {
        tree->play(animation.name, UI::PlayPingPong, 2, 1.5f, nullptr);
    }
    tree->referencedFiles();
    UI::Tree* raw = tree.get();
    UI::Screen screen;
    const int id = screen.add(std::move(tree), 0);
    screen.setVisible(id, true);
    drive(screen);

    const nlohmann::json written = raw->toJson();
    UI::Tree again;
    again.name = "again";
    try {
        if (!again.read(written, &error)) {
            __builtin_trap(); // a written document must read
        }
    } catch (const nlohmann::json::exception&) {
        __builtin_trap();
    }
    again.theme = raw->theme;
    again.setTheme(raw->theme, raw->themePath);
    (void)again.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
