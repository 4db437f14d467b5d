#include "tools/content/ContentReferences.h"

#include "core/AsciiText.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace Content {

const std::array<std::string_view, 42> assetExtensions = {
    ".glb",   ".gltf",  ".png",       ".jpg",   ".jpeg",   ".tga",     ".hdr",     ".lua",      ".wav",
    ".ogg",   ".mp3",   ".flac",      ".ies",   ".klevel", ".json",    ".ttf",     ".webp",     ".kprefab",
    ".otf",   ".bmp",   ".kmaterial", ".kui",   ".kanim",  ".kgraph",  ".kbp",     ".kbpi",     ".kbpfl",
    ".kbpml", ".kmat",  ".kmatinst",  ".kfx",   ".kbt",    ".kitem",   ".keffect", ".kability", ".kloot",
    ".kcue",  ".kattn", ".ksynth",    ".kgeoc", ".kcloth", ".kposedb",
};

const std::array<std::string_view, 16> searchFolders = {
    "Content", "assets",     "Scripts",  "Textures",  "Imports", "Config",  "Prefabs",   "Graphs",
    "IES",     "Animations", "LICENSES", "Behaviors", "Items",   "Effects", "Abilities", "Loot",
};

bool hasAssetExtension(std::string_view text) {
    if (text.size() < 5 || text.size() > 260)
        return false;
    if (text.find('\n') != std::string_view::npos)
        return false;
    std::string lower(text);
    for (char& c : lower)
        c = AsciiText::lowerChar(c);
    std::string_view folded(lower);
    for (std::string_view extension : assetExtensions) {
        if (extension.size() < folded.size() && folded.ends_with(extension))
            return true;
    }
    return false;
}

bool isAssetReference(std::string_view text) {
    return hasAssetExtension(text);
}

bool hasExtension(std::string_view path, std::string_view extension) {
    const size_t n = extension.size();
    if (n == 0 || n >= path.size())
        return false;
    const size_t start = path.size() - n;
    for (size_t i = 0; i < n; ++i) {
        if (AsciiText::lowerChar(path[start + i]) != extension[i])
            return false;
    }
    return true;
}

void scanQuotedStrings(std::string_view text, ReferenceSet& references) {
    std::string literal;
    size_t i = 0;
    while (i < text.size()) {
        const char open = text[i++];
        if (open != '"' && open != '\'')
            continue;
        literal.clear();
        bool closed = false;
        while (i < text.size()) {
            char c = text[i++];
            if (c == open) {
                closed = true;
                break;
            }
            if (c == '\n')
                break;
            if (c == '\\' && i < text.size())
                c = text[i++];
            literal += c;
        }
        if (closed && hasAssetExtension(literal))
            references.insert(literal);
    }
}

void collectJsonReferences(const nlohmann::json& value, ReferenceSet& references) {
    // An explicit stack: documents from outside may nest deeply.
    std::vector<const nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        const nlohmann::json* current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            const std::string& text = current->get_ref<const std::string&>();
            if (hasAssetExtension(text))
                references.insert(text);
        } else if (current->is_array() || current->is_object()) {
            for (const auto& element : *current)
                pending.push_back(&element);
        }
    }
}

} // namespace Content
