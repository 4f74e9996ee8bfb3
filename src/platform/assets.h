// Named assets loaded on demand from the assets folder: object templates here,
// and whatever kinds the other engine parts register (sprites, clips, fonts,
// animation controllers). Fields that name an asset hold a plain const pointer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "registry.h"

namespace rd {

struct ObjectDef;

// An object tree from assets/templates/, cloned into the scene with clone().
class Template {
public:
    Template(std::string name, std::shared_ptr<const ObjectDef> def) : name_(std::move(name)), def_(std::move(def)) {}
    const std::string& name() const { return name_; }
    const ObjectDef& def() const { return *def_; }

private:
    std::string name_;
    std::shared_ptr<const ObjectDef> def_;
};

// Each asset type names its kind once: AssetKind<Sprite>::name = "sprite".
template <class T>
struct AssetKind;
template <>
struct AssetKind<Template> {
    static constexpr const char* name = "template";
};

class AssetLibrary {
public:
    explicit AssetLibrary(std::string root) : root_(std::move(root)) {}
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    template <class T>
    using Loader = std::function<std::unique_ptr<T>(const std::string& name, std::string& error)>;

    // `names` lists every asset of the kind, for --check-data.
    template <class T>
    void registerKind(Loader<T> loader, std::function<std::vector<std::string>()> names = {}) {
        auto& k = kinds_[typeid(T)];
        k.kind = AssetKind<T>::name;
        k.load = [loader](const std::string& n, std::string& e) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(loader(n, e));
        };
        k.names = std::move(names);
    }

    // The asset by name, loaded the first time it is asked for; nullptr and an
    // error message when it does not exist or does not load.
    template <class T>
    const T* find(const std::string& name, std::string* error = nullptr) {
        return static_cast<const T*>(findRaw(typeid(T), name, error));
    }
    // Adds an asset made in code (tests, generated content).
    template <class T>
    const T* add(const std::string& name, std::unique_ptr<T> asset) {
        auto& k = kinds_[typeid(T)];
        k.kind = AssetKind<T>::name;
        auto shared = std::shared_ptr<T>(std::move(asset));
        k.loaded[name] = shared;
        return shared.get();
    }

    struct KindInfo {
        std::string kind;
        std::function<std::shared_ptr<void>(const std::string&, std::string&)> load;
        std::function<std::vector<std::string>()> names;
        std::map<std::string, std::shared_ptr<void>> loaded;
    };
    // Every registered kind, for --check-data.
    std::map<std::type_index, KindInfo>& kinds() { return kinds_; }

private:
    const void* findRaw(std::type_index type, const std::string& name, std::string* error);
    std::string root_;
    std::map<std::type_index, KindInfo> kinds_;
};

// A field naming an asset: a string, or null for none.
template <class T>
struct FieldCodec<const T*, std::void_t<decltype(AssetKind<T>::name)>> {
    static const char* name() { return AssetKind<T>::name; }
    static void read(const Value& v, const T*& out, LoadContext& ctx) {
        out = nullptr;
        if (v.isNull()) return;
        if (!v.isString()) return ctx.error(v.path, std::string("expected the name of a ") + AssetKind<T>::name);
        if (!ctx.assets()) return;
        std::string why;
        out = ctx.assets()->find<T>(v.text, &why);
        if (!out) ctx.error(v.path, why);
    }
};

}  // namespace rd
