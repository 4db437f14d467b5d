// The Schematic asset kinds and new Schematic files.

#include "tools/schematic/SchematicAssets.h"

#include "script/graph/GraphClasses.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace Schematic {

namespace {

constexpr std::uint32_t kColour = 0xffe6a03c;

std::string stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string(); // paths are UTF-8 bytes here
}

/// The maker of a kind whose new file is the kind's default asset.
AssetRegistry::NewFileMaker defaultAssetMaker(KGraph::Asset::Kind kind) {
    return [kind](const std::string& path, std::string* error) {
        return KGraph::Asset::create(kind, stemOf(path)).writeFile(path, error);
    };
}

std::string rootComponentName(const std::string& parent) {
    if (parent == "Pawn") return "PawnMesh";
    if (parent == "Character") return "CharacterMesh";
    return "DefaultSceneRoot";
}

} // namespace

void registerKind(const AssetRegistry::HostCallback& open, const std::string& name, const std::string& extension,
                  const std::string& description, const std::string& newName, AssetRegistry::NewFileMaker maker) {
    AssetRegistry::AssetType kind;
    kind.name = name;
    kind.extensions = {extension};
    kind.color = kColour;
    kind.icon = "Network";
    kind.category = "Schematic";
    kind.description = description;
    kind.hostCallback = open;
    kind.newFile = std::move(maker);
    kind.newName = newName;
    AssetRegistry::registerType(kind);
}

void registerAssetTypes(const AssetRegistry::HostCallback& open) {
    registerKind(open, "Schematic Class", ".kbp",
                 "An actor class: components, variables, a Construction Script and an Event Graph, with a parent it "
                 "inherits from",
                 "SC_NewSchematic",
                 [](const std::string& path, std::string* error) { return makeClassFile(path, "Actor", error); });
    registerKind(open, "Schematic Interface", ".kbpi",
                 "Functions that several Schematic classes promise to have (called with messages)", "BPI_NewInterface",
                 defaultAssetMaker(KGraph::Asset::Interface));
    registerKind(open, "Schematic Function Library", ".kbpfl", "Functions every Schematic can call", "BPFL_NewLibrary",
                 defaultAssetMaker(KGraph::Asset::FunctionLibrary));
    registerKind(open, "Schematic Macro Library", ".kbpml", "Macros every Schematic can use", "BPML_NewMacros",
                 defaultAssetMaker(KGraph::Asset::MacroLibrary));
}

bool makeClassFile(const std::string& path, const std::string& parent, std::string* error) {
    return newClassAsset(stemOf(path), parent).writeFile(path, error);
}

KGraph::Asset newClassAsset(const std::string& name, const std::string& parent) {
    KGraph::Asset asset = KGraph::Asset::create(KGraph::Asset::Schematic, name);
    asset.parent = parent.empty() ? std::string("Actor") : parent;
    if (KGraph::isEngineBaseClass(asset.parent)) {
        asset.components = {{rootComponentName(asset.parent), "", KGraph::baseClassComponents(asset.parent)}};
        return asset;
    }
    asset.components.clear();
    asset.sheets[0].nodes.clear();
    asset.sheets[0].links.clear();
    KGraph::Sheet& construction = asset.sheets[1];
    const nlohmann::json props = {
        {"function", "ev_Construction"}, {"title", "Construction Script"}, {"inputs", nlohmann::json::array()}};
    const KGraph::Node* call = asset.addNode(construction, "CallParent", 300.0f, 0.0f, props);
    if (call != nullptr && !construction.nodes.empty())
        construction.links.push_back({construction.nodes.front().id, "Then", call->id, "In"});
    return asset;
}

} // namespace Schematic
