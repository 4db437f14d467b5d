// The model's name lookups and the asset-path services the animation fuzz targets share, stood in so the fuzz
// build needs no GL: nothing a file names by path is read from disk here.

#include "assets/Assets.h"
#include "assets/model/Model.h"

#include <cstdint>
#include <string>

ModelAsset::~ModelAsset() = default;
int32_t ModelAsset::findNode(const std::string& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name)
            return int32_t(i);
    return -1;
}
int32_t ModelAsset::findClip(const std::string& name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name)
            return int32_t(i);
    return -1;
}
std::string Assets::resolvePath(const std::string& path) {
    return path;
}
bool Assets::liesInside(const std::string&) {
    return false; // a rig named by path is never read here
}
bool Assets::resolveContained(const std::string& path, std::string&, std::string* error) {
    if (error)
        *error = path + " is not read here"; // a file named by another file is never opened by these targets
    return false;
}
