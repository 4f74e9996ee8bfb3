/*
 * Looks an asset up by type and then by name, running the kind's loader on a miss and keeping only
 * what loads, so a name that failed is tried again at the next request.
 */
#include "assets.h"

namespace rd {

const void* AssetLibrary::findRaw(std::type_index type, const std::string& name, std::string* error) {
    auto it = kinds_.find(type);
    if (it == kinds_.end()) {
        if (error) *error = "no assets of this kind are known";
        return nullptr;
    }
    KindInfo& k = it->second;
    if (auto found = k.loaded.find(name); found != k.loaded.end()) return found->second.get();
    std::string why;
    std::shared_ptr<void> asset = k.load ? k.load(name, why) : nullptr;
    if (!asset) {
        if (error) *error = "unknown " + k.kind + " '" + name + "'" + (why.empty() ? "" : " (" + why + ")");
        return nullptr;
    }
    k.loaded[name] = asset;
    return asset.get();
}

}  // namespace rd
