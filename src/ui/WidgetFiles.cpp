// Widget and theme files on disk, user widgets filled from their files, and the files a tree refers to.
//
// Files are read through the pak layer (loose files or mounted archives) after the UI's path resolution, parsed
// with the project's bounded JSON reader, and saved through the safe writer, indented by two spaces with one final
// newline. A user widget fills from its "source" file up to eight levels deep; a load makes at most `kMaxFills`
// fills in all, so files that name each other cannot multiply the work.

#include "ui/Tree.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "files/pak/Pak.h"

#include <nlohmann/json.hpp>

#include <set>

using nlohmann::json;

namespace UI {
namespace {

// Reads and parses a UI file; false with "cannot read <path>" or "<path>: <message>".
bool readDocument(const std::string& path, json& document, std::string* error) {
    std::string text;
    if (!Pak::readFile(resolvePath(path), text)) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    std::string message;
    if (!Json::parse(text, document, message)) {
        if (error != nullptr) *error = path + ": " + message;
        return false;
    }
    return true;
}

bool saveDocument(const json& document, const std::string& path, std::string* error) {
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    return Files::writeSafely(path, text, error);
}

bool namesFile(const std::string& text) {
    if (text.size() < 5 || text.size() > 260) return false;
    const std::string lower = AsciiText::lowerCase(text);
    for (const char* extension : {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".webp", ".ttf", ".otf", ".kuitheme", ".kui"}) {
        const std::size_t length = std::char_traits<char>::length(extension);
        if (lower.size() > length && lower.compare(lower.size() - length, length, extension) == 0) return true;
    }
    return false;
}

void collectFiles(const json& value, std::set<std::string>& files) {
    std::vector<const json*> stack{&value};
    while (!stack.empty()) {
        const json* v = stack.back();
        stack.pop_back();
        if (v->is_string()) {
            if (namesFile(v->get_ref<const std::string&>())) files.insert(v->get<std::string>());
        } else if (v->is_structured()) {
            for (const json& element : *v) stack.push_back(&element);
        }
    }
}

} // namespace

bool Tree::load(const std::string& path, std::string* error) {
    std::string text;
    if (!Pak::readFile(resolvePath(path), text)) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    name = path;
    json document;
    std::string message;
    if (!Json::parse(text, document, message)) {
        if (error != nullptr) *error = path + ": " + message;
        return false;
    }
    try {
        return read(document, error);
    } catch (const json::exception& e) {
        if (error != nullptr) *error = path + ": " + e.what();
        return false;
    }
}

bool Tree::save(const std::string& path, std::string* error) const {
    return saveDocument(toJson(), path, error);
}

bool Theme::load(const std::string& path, std::string* error) {
    json document;
    if (!readDocument(path, document, error)) return false;
    read(document);
    return true;
}

bool Theme::save(const std::string& path, std::string* error) const {
    return saveDocument(toJson(), path, error);
}

void Tree::expandUserWidgets(Widget& start, int depth) {
    std::vector<std::pair<Widget*, int>> stack{{&start, depth}};
    while (!stack.empty()) {
        auto [widget, level] = stack.back();
        stack.pop_back();
        if (widget->kind != UserWidget) {
            for (auto it = widget->children.rbegin(); it != widget->children.rend(); ++it) {
                stack.push_back({it->get(), level});
            }
            continue;
        }
        widget->children.clear();
        if (widget->source.empty() || level > 7) continue;
        if (fillsLeft_ <= 0) {
            if (!fillWarned_) {
                fillWarned_ = true;
                Log::print(1, "LogUI", "%s: more than %d User Widgets to fill: the rest stay empty", name.c_str(),
                           kMaxFills);
            }
            continue;
        }
        --fillsLeft_;
        std::string text;
        if (!Pak::readFile(resolvePath(widget->source), text)) {
            Log::print(1, "LogUI", "%s: its User Widget %s has no file %s", name.c_str(), widget->name.c_str(),
                       widget->source.c_str());
            continue;
        }
        json document;
        std::string message;
        if (!Json::parse(text, document, message) || !document.is_object() || !document.contains("root")) continue;
        std::unique_ptr<Widget> filled;
        try {
            filled = readWidget(document["root"], widget->level());
        } catch (const json::exception&) {
            filled = nullptr;
        }
        if (!filled) continue;
        filled->anchorMin = {0.0f, 0.0f};
        filled->anchorMax = {1.0f, 1.0f};
        filled->offsets = glm::vec4(0.0f);
        filled->hAlign = AlignHFill;
        filled->vAlign = AlignVFill;
        Widget* child = widget->insertChild(std::move(filled), -1);
        std::vector<Widget*> mark{child};
        while (!mark.empty()) {
            Widget* w = mark.back();
            mark.pop_back();
            w->generated = true;
            for (const auto& c : w->children) mark.push_back(c.get());
        }
        if (root != nullptr && widget->isInside(root.get())) assignIds(*child);
        stack.push_back({child, level + 1});
    }
}

std::vector<std::string> Tree::referencedFiles() const {
    std::set<std::string> files;
    if (!themePath.empty()) files.insert(themePath);
    collectFiles(theme.toJson(), files);
    forEach([&files](Widget& w) {
        if (!w.font.empty()) files.insert(w.font);
        for (const Brush* brush : {&w.brush, &w.hovered, &w.pressed, &w.disabled, &w.fillBrush, &w.handle}) {
            if (!brush->image.empty()) files.insert(brush->image);
        }
    });
    return {files.begin(), files.end()};
}

} // namespace UI
