// Asset kinds: the built-in table and the registration rule.
//
// Extensions move between kinds through registration: a kind that claims an extension takes it away from every
// other kind, so the last registration of an extension decides which kind a file gets. ".glb" and ".gltf" are the
// exception: they stay with "Static Mesh" of the built-in table, and the glTF kinds (Skeletal Mesh, Animation) are
// told apart by the file's content in the details job.

#include "tools/registry/AssetTypes.h"

#include "core/AsciiText.h"
#include "tools/registry/AssetRegistry.h"

#include <algorithm>
#include <mutex>

namespace AssetRegistry {

AssetType::AssetType(std::string name_, std::vector<std::string> extensions_, uint32_t color_, std::string icon_,
                     std::string category_, std::string description_, NewFileMaker newFile_)
    : name(std::move(name_)), extensions(std::move(extensions_)), color(color_), icon(std::move(icon_)),
      category(std::move(category_)), description(std::move(description_)), newFile(std::move(newFile_)),
      builtin(true) {}

std::vector<AssetType> builtinTypes() {
    std::vector<AssetType> list;
    auto add = [&](const char* name, std::vector<std::string> extensions, uint32_t color, const char* icon,
                   const char* category, const char* description, NewFileMaker maker = {}, const char* newName = "") {
        list.emplace_back(name, std::move(extensions), color, icon, category, description, std::move(maker));
        list.back().newName = newName;
    };
    add("Level", {".klevel"}, 0xff2e7ae0, "Globe", "Basic", "A level (a map): the actors of one place of the game");
    add("Static Mesh", {".glb", ".gltf"}, 0xffd6c434, "Cube", "Mesh", "A model that does not bend");
    add("Skeletal Mesh", {}, 0xffc460de, "Users", "Mesh", "A model with a skeleton (a character)");
    add("Animation", {}, 0xff5cc86e, "Film", "Animation", "A file of animation clips for a skeleton");
    add("Texture", {".png", ".jpg", ".jpeg", ".tga", ".bmp", ".hdr", ".webp"}, 0xff3e3ecc, "Palette", "Texture",
        "A picture");
    add("Material", {".kmaterial"}, 0xff60be60, "Sun", "Material",
        "A surface: its colour, its texture, how rough and how metallic it is", newMaterialFile, "NewMaterial");
    add("Sound", {".wav", ".ogg", ".mp3", ".flac"}, 0xffe87a5c, "Bulb", "Audio", "A sound file");
    add("Prefab", {".kprefab"}, 0xffe08040, "Layers", "Basic", "A group of actors saved once and placed many times");
    add("Script", {".lua"}, 0xffe69454, "Code", "Gameplay", "A Lua script of an actor or of the game", newScriptFile,
        "NewScript");
    add("Font", {".ttf", ".otf"}, 0xffbebebe, "Notes", "User Interface", "A font");
    add("Data", {".json"}, 0xff3cb2d6, "Chart", "Data", "A JSON file of the game's own data", newDataFile, "NewData");
    add("Behavior Tree", {".kbt"}, 0xffdc6096, "Network", "AI", "How a character decides what to do",
        newBehaviorTreeFile, "NewBehaviorTree");
    add("Light Profile", {".ies"}, 0xff6ed6ec, "Bulb", "Lighting", "A light's measured shape (IES)");
    add("Widget", {".kui"}, 0xffec9644, "Window", "User Interface", "A screen of the game's user interface");
    add("Animation Graph", {".kanim"}, 0xff6ed678, "Simulate", "Animation", "How a character's animations blend");
    add("Kelmor Graph", {".kgraph"}, 0xffe66e3c, "Network", "Schematic", "Gameplay made of nodes");
    add("Material Graph", {".kmat", ".kmatinst"}, 0xff78c84a, "Sliders", "Material",
        "A material made of nodes, and its instances");
    add("Particle System", {".kfx"}, 0xff825cec, "Star", "FX", "Particles: fire, smoke, sparks");
    return list;
}

std::vector<AssetType>& types() {
    static std::vector<AssetType> list = builtinTypes();
    return list;
}

void resetTypes() {
    types() = builtinTypes();
}

std::string normalizeExtension(const std::string& extension) {
    if (extension.empty())
        return {};
    std::string result = AsciiText::lowerCase(extension);
    if (result[0] != '.')
        result.insert(result.begin(), '.');
    return result;
}

bool isGltfExtension(const std::string& extension) {
    return extension == ".glb" || extension == ".gltf";
}

AssetType* findType(const std::string& name) {
    std::string wanted = AsciiText::lowerCase(name);
    for (AssetType& kind : types())
        if (AsciiText::lowerCase(kind.name) == wanted)
            return &kind;
    return nullptr;
}

const AssetType* typeForExtension(const std::string& extension) {
    std::string wanted = normalizeExtension(extension);
    if (wanted.empty())
        return nullptr;
    for (const AssetType& kind : types())
        if (std::find(kind.extensions.begin(), kind.extensions.end(), wanted) != kind.extensions.end())
            return &kind;
    return nullptr;
}

AssetType* registerType(const AssetType& kind) {
    AssetType copy = kind;
    for (std::string& extension : copy.extensions)
        extension = normalizeExtension(extension);

    std::vector<AssetType>& list = types();
    std::string lowerName = AsciiText::lowerCase(copy.name);
    AssetType* target = nullptr;
    for (AssetType& existing : list)
        if (AsciiText::lowerCase(existing.name) == lowerName)
            target = &existing;

    for (const std::string& extension : copy.extensions) {
        if (isGltfExtension(extension))
            continue;
        for (AssetType& existing : list) {
            if (&existing == target)
                continue;
            auto& owned = existing.extensions;
            owned.erase(std::remove(owned.begin(), owned.end(), extension), owned.end());
        }
    }

    if (target) {
        for (const std::string& extension : copy.extensions)
            if (!isGltfExtension(extension) &&
                std::find(target->extensions.begin(), target->extensions.end(), extension) == target->extensions.end())
                target->extensions.push_back(extension);
        if (copy.color != 0)
            target->color = copy.color;
        if (!copy.icon.empty())
            target->icon = copy.icon;
        if (!copy.category.empty() && copy.category != "Miscellaneous")
            target->category = copy.category;
        if (!copy.description.empty())
            target->description = copy.description;
        if (!copy.newName.empty())
            target->newName = copy.newName;
        if (copy.hostCallback)
            target->hostCallback = copy.hostCallback;
        if (copy.newFile)
            target->newFile = copy.newFile;
        return target;
    }

    auto& owned = copy.extensions;
    owned.erase(std::remove_if(owned.begin(), owned.end(), isGltfExtension), owned.end());
    list.push_back(std::move(copy));
    return &list.back();
}

AssetType* registerSimpleType(const std::string& name, const std::vector<std::string>& extensions, uint32_t color,
                              const std::string& icon, HostCallback hostCallback, NewFileMaker newFile) {
    AssetType kind;
    kind.name = name;
    kind.extensions = extensions;
    kind.color = color;
    kind.icon = icon;
    kind.hostCallback = std::move(hostCallback);
    kind.newFile = std::move(newFile);
    return registerType(kind);
}

} // namespace AssetRegistry
