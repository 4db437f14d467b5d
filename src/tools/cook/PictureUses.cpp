#include "tools/cook/CookFiles.h"

#include "core/AsciiText.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

// How assets use pictures. A picture file does not say whether it is colour,
// a normal map or data; the keys under which assets name it do. The walk
// lower-cases member names into a key path and judges each picture reference
// by that path and by its parent object's "sampler" and "masked" members.
// Interface pictures (under sprite, icon, font... keys, or in interface
// assets) are excluded from cooking. Flags only ever accumulate.

namespace Cook {

namespace {

constexpr std::array<std::string_view, 10> kPictureExtensions = {".png",  ".jpg", ".jpeg", ".tga", ".bmp",
                                                                 ".webp", ".dds", ".ktx2", ".gif", ".psd"};
constexpr std::array<std::string_view, 7> kInterfaceWords = {"sprite", "tile", "icon", "heightmap",
                                                             "cursor", "font", "brush"};
constexpr std::array<std::string_view, 6> kDataWords = {"orm", "rough", "metal", "occlusion", "aotexture", "mask"};

bool contains(const std::string& key, std::string_view word) {
    return key.find(word) != std::string::npos;
}

bool isInterfaceKey(const std::string& key) {
    if (key == "widget")
        return true;
    for (std::string_view word : kInterfaceWords)
        if (contains(key, word))
            return true;
    return false;
}

bool isDataKey(const std::string& key) {
    if (key == "ao")
        return true;
    for (std::string_view word : kDataWords)
        if (contains(key, word))
            return true;
    return false;
}

void notePicture(ProjectIndex& index, const std::string& text, const std::vector<std::string>& keyPath,
                 const nlohmann::json* parent, const std::string& assetPath, bool interfaceAsset) {
    const std::string extension = AsciiText::lowerExtension(text);
    bool picture = false;
    for (std::string_view known : kPictureExtensions)
        picture = picture || extension == known;
    if (!picture)
        return;
    const std::string resolved = resolveReference(index, text, assetPath);
    if (resolved.empty())
        return;
    PictureUse& use = index.pictureUses[resolved];
    const std::string lastKey = keyPath.empty() ? std::string() : keyPath.back();

    bool interfaceUse = interfaceAsset;
    for (const std::string& key : keyPath)
        interfaceUse = interfaceUse || isInterfaceKey(key);
    if (interfaceUse) {
        use.excluded = true;
        return;
    }
    if (parent) {
        const auto sampler = parent->find("sampler");
        if (sampler != parent->end() && sampler->is_string()) {
            const std::string& word = sampler->get_ref<const std::string&>();
            if (word == "Normal")
                use.normal = true;
            else if (word == "Linear")
                use.data = true;
            else
                use.colour = true;
            return;
        }
    }
    const bool normalKey = contains(lastKey, "normal");
    if (normalKey)
        use.normal = true;
    else if (isDataKey(lastKey))
        use.data = true;
    else
        use.colour = true;
    if (parent && !normalKey) {
        const auto masked = parent->find("masked");
        if (masked != parent->end() && masked->is_boolean() && masked->get<bool>())
            use.masked = true;
    }
}

} // namespace

void collectPictureUses(ProjectIndex& index, const nlohmann::json& value, std::vector<std::string>& keyPath,
                        const nlohmann::json* parent, const std::string& assetPath, bool interfaceAsset) {
    if (value.is_object()) {
        if (value.contains("cloth") || value.contains("hair") || value.contains("geometryCollection")) {
            std::vector<std::string> models;
            collectModelReferences(value, models);
            for (const std::string& model : models) {
                const std::string resolved = resolveReference(index, model, assetPath);
                if (!resolved.empty())
                    index.vertexOrderModels.insert(resolved);
            }
        }
        for (const auto& member : value.items()) {
            keyPath.push_back(AsciiText::lowerCase(member.key()));
            collectPictureUses(index, member.value(), keyPath, &value, assetPath, interfaceAsset);
            keyPath.pop_back();
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            collectPictureUses(index, element, keyPath, parent, assetPath, interfaceAsset);
    } else if (value.is_string()) {
        notePicture(index, value.get_ref<const std::string&>(), keyPath, parent, assetPath, interfaceAsset);
    }
}

} // namespace Cook
