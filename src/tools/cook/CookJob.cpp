#include "tools/cook/CookPlan.h"

#include "core/AsciiText.h"
#include "files/cook/CookJson.h"
#include "files/cook/TextureFile.h"
#include "files/cook/TextureWriter.h"
#include "files/media/Picture.h"
#include "files/pak/PakHash.h"
#include "files/pak/PakPath.h"
#include "files/project/Projects.h"
#include "script/graph/GraphModel.h"
#include "script/graph/compiler/GraphCompiler.h"
#include "tools/content/FileDependencies.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <set>

// One job of the cook: read the source, build its cook key (what the result
// depends on: the settings that shape the kind, the class and flags, the
// source path and the hashes of the source and of what it draws on), serve it
// from the Store folder when a result for that key exists, else convert it
// and store the result. Keys hold content hashes, never times, so a touched
// or copied file is still served from the cache.
//
// Texture jobs run on several threads at once; every other kind runs alone on
// the cook's thread. Nothing here logs; the run reports each job's error.

namespace Cook {

namespace {

const char* classWord(int32_t textureClass) {
    switch (textureClass) {
    case 1:
        return "normal";
    case 2:
        return "data";
    case 3:
        return "mask";
    default:
        return "colour";
    }
}

std::string hexOf(const std::string& bytes) {
    return Pak::toHex64(Pak::hash64(bytes.data(), bytes.size(), 0));
}

bool isGraphReference(const std::string& text) {
    const std::string extension = AsciiText::lowerExtension(text);
    return extension == ".kgraph" || extension == ".kbp" || extension == ".kbpfl" || extension == ".kbpml" ||
           extension == ".kbpi";
}

/// The file a graph reference names: inside the project through the index, else an engine or plugin path that
/// must stay inside the project, its enabled plugins or the engine folder (empty when it does not).
std::string referencedFile(const std::filesystem::path& root, const ProjectIndex& index, const std::string& reference,
                           const std::string& referring, std::string& relative) {
    relative = resolveReference(index, reference, referring);
    if (!relative.empty()) return (root / relative).string();
    std::string file;
    return Projects::resolveContained(reference, file) ? file : std::string();
}

void collectGraphReferences(const nlohmann::json& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (isGraphReference(text)) out.push_back(text);
    } else if (value.is_structured()) {
        for (const nlohmann::json& item : value) collectGraphReferences(item, out);
    }
}

/// The key part of a graph script: "|" + reference + ":" + its digest (or "-") for every graph it uses, directly
/// or through the graphs it uses.
std::string graphReferenceKey(const std::filesystem::path& root, const ProjectIndex& index, const std::string& source,
                              const std::string& bytes) {
    std::string key;
    std::set<std::string> visited;
    std::vector<std::pair<std::string, std::string>> stack{{source, bytes}};
    while (!stack.empty()) {
        const auto [path, text] = std::move(stack.back());
        stack.pop_back();
        nlohmann::json document;
        std::string error;
        if (!parseJson(text, document, error)) continue;
        std::vector<std::string> references;
        collectGraphReferences(document, references);
        std::sort(references.begin(), references.end());
        for (const std::string& reference : references) {
            std::string relative;
            const std::string file = referencedFile(root, index, reference, path, relative);
            if (!visited.insert(AsciiText::lowerCase(reference)).second) continue;
            std::string read;
            const bool ok = !file.empty() && readWholeFile(file, read);
            key += "|" + reference + ":" + (ok ? hexOf(read) : std::string("-"));
            if (ok) stack.push_back({relative.empty() ? reference : relative, std::move(read)});
        }
    }
    return key;
}

int writeChunk(lua_State*, const void* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

} // namespace

CookHooks& cookHooks() {
    static CookHooks hooks;
    return hooks;
}

std::string keyPrefix(const Settings& settings, const std::string& kind) {
    std::string key = kind + "|v1";
    if (kind == "texture" || kind == "model")
        key += "|" + settings.colourFormat + "|" + settings.normalFormat + "|" + settings.dataFormat;
    if (kind == "model") {
        key += "|";
        key += settings.optimiseMeshes ? "o" : "-";
        key += settings.quantiseMeshes ? "q" : "-";
    }
    return key;
}

CookJob::CookJob(const std::filesystem::path& root, const Settings& settings, const ProjectIndex& index,
                 const std::filesystem::path& storeFolder)
    : root_(root), settings_(settings), index_(index), store_(storeFolder) {}

void CookJob::operator()(Job& job) const {
    try {
        run(job);
    } catch (const std::exception& exception) {
        job.error = job.source + ": " + exception.what();
    } catch (...) {
        job.error = job.source + ": the cook failed";
    }
}

std::string CookJob::dependencyKey(const Job& job) const {
    // The files a .gltf draws on; only regular files inside the project count,
    // so a uri naming a pipe or a file elsewhere reads as missing.
    std::string key;
    if (job.kind != "model" || AsciiText::lowerExtension(job.source) != ".gltf")
        return key;
    const std::filesystem::path model = root_ / job.source;
    for (const std::string& dependency : Content::dependenciesOf(model.string())) {
        const std::filesystem::path file = model.parent_path() / dependency;
        std::string bytes;
        const bool read = Projects::liesWithin(file.string(), root_.string()) && readWholeFile(file, bytes);
        key += "|" + dependency + ":" + (read ? hexOf(bytes) : std::string("-"));
    }
    return key;
}

void CookJob::run(Job& job) const {
    const auto started = std::chrono::steady_clock::now();
    std::string source;
    if (!readWholeFile(root_ / job.source, source)) {
        job.error = job.source + ": cannot be read";
        return;
    }
    job.sourceBytes = source.size();

    std::string key = keyPrefix(settings_, job.kind) + "|" + classWord(job.textureClass);
    if (job.alphaTested)
        key += "|a";
    if (job.keepVertexOrder)
        key += "|k";
    key += "|" + job.source + "|" + hexOf(source) + dependencyKey(job);
    if (job.kind == "script" && AsciiText::lowerExtension(job.source) == ".kgraph")
        key += graphReferenceKey(root_, index_, job.source, source);
    job.keyHash = Pak::hash64(key.data(), key.size(), 0);

    const std::filesystem::path storeFile =
        store_ / (Pak::toHex64(job.keyHash) + std::filesystem::path(job.output).extension().string());
    std::string stored;
    if (readWholeFile(storeFile, stored) && !stored.empty()) {
        job.bytes = std::move(stored);
        job.fromCache = true;
    } else {
        if (job.kind == "texture")
            cookTexture(job, source);
        else if (job.kind == "model")
            cookModel(job);
        else if (job.kind == "level" || job.kind == "prefab")
            cookLevel(job, source);
        else if (job.kind == "script")
            cookScript(job, source);
        else
            job.error = job.source + ": no cook for the kind \"" + job.kind + "\"";
        if (!job.error.empty())
            return;
        writeWholeFile(storeFile, job.bytes);
    }

    if (job.kind == "texture") {
        CookedTexture texture;
        if (readCookedTexture(reinterpret_cast<const uint8_t*>(job.bytes.data()), job.bytes.size(), texture)) {
            job.detail = std::string(textureFormatName(texture.format)) + " " + std::to_string(texture.width) + "x" +
                         std::to_string(texture.height) + ", " + std::to_string(texture.levels.size()) + " mips";
        } else {
            job.detail.clear();
        }
    }
    job.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void CookJob::cookTexture(Job& job, const std::string& source) const {
    int width = 0;
    int height = 0;
    unsigned char* pixels =
        Picture::decode(reinterpret_cast<const unsigned char*>(source.data()), source.size(), &width, &height, 4);
    if (!pixels) {
        job.error = job.source + ": not a picture the engine reads";
        return;
    }
    job.bytes = writeCookedTexture(pixels, width, height, job.textureClass, job.alphaTested, settings_, true, 0.5f);
    Picture::free(pixels);
    // The writer reads its result back and refuses what the reader would refuse.
    if (job.bytes.empty())
        job.error = job.source + ": the cooked texture could not be made (" + std::to_string(width) + "x" +
                    std::to_string(height) + ")";
}

void CookJob::cookModel(Job& job) const {
    std::string error;
    std::vector<std::string> notes;
    const auto& writeModel = cookHooks().writeCookedModel;
    if (!writeModel) {
        job.error = job.source + ": the model converter is not part of this program";
        return;
    }
    job.bytes = writeModel((root_ / job.source).string(), settings_, job.keepVertexOrder, &error, &notes);
    if (job.bytes.empty()) {
        job.error = job.source + ": " + (error.empty() ? std::string("the model could not be cooked") : error);
        return;
    }
    if (!notes.empty())
        job.detail = notes.front();
}

void CookJob::cookLevel(Job& job, const std::string& source) const {
    nlohmann::json document;
    std::string error;
    if (!parseJson(source, document, error)) {
        job.error = job.source + ": " + error;
        return;
    }
    job.bytes = toBinaryJson(document);
    nlohmann::json readBack;
    if (job.bytes.empty() || !parseJson(job.bytes, readBack, error) || readBack != document)
        job.error = job.source + ": the binary level does not read back as its text";
}

void CookJob::cookScript(Job& job, const std::string& text) const {
    std::string source = text;
    if (AsciiText::lowerExtension(job.source) == ".kgraph") {
        // A graph compiles to Lua first; the graphs it names are read from the project being cooked.
        nlohmann::json document;
        std::string error;
        KGraph::Asset asset;
        if (!parseJson(text, document, error) || !asset.fromJson(document, &error)) {
            job.error = job.source + ": " + error;
            return;
        }
        KGraph::CompileOptions options;
        options.key = job.source;
        options.resolver = [this, &job](const std::string& reference, KGraph::Asset& out) {
            std::string relative;
            const std::string file = referencedFile(root_, index_, reference, job.source, relative);
            return !file.empty() && out.readFile(file);
        };
        KGraph::CompileResult result = KGraph::compile(asset, options);
        if (!result.ok) {
            job.error = job.source + ": the graph does not compile (open it in the editor: its errors are shown on its "
                                     "nodes)";
            return;
        }
        source = std::move(result.lua);
    }
    lua_State* state = luaL_newstate();
    if (!state) {
        job.error = job.source + ": no Lua state";
        return;
    }
    const std::string chunkName = "@" + job.source;
    // Sources load as text only: a precompiled chunk in a source file would ship unchecked.
    std::string reason;
    if (luaL_loadbufferx(state, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
        const char* message = lua_tolstring(state, -1, nullptr);
        reason = message ? message : "syntax error";
    } else {
        job.bytes.clear();
        if (lua_dump(state, writeChunk, &job.bytes, 0) != 0 || job.bytes.empty())
            reason = "the bytecode could not be written";
    }
    lua_close(state);
    if (!reason.empty())
        job.error = job.source + ": " + reason;
}

} // namespace Cook
