// The registry of component types: each describes its data fields and its
// operations once, in a static describe() function, with types deduced from
// member pointers. The scene loader sets fields through it; timers, animation
// events and UI bindings call operations through it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "behaviour.h"
#include "math.h"
#include "object.h"
#include "value.h"

namespace rd {

class AssetLibrary;
class Registry;
class Template;

// Where loaded data is being applied, and what went wrong there.
class LoadContext {
public:
    LoadContext(const Registry& registry, AssetLibrary* assets) : registry_(registry), assets_(assets) {}

    const Registry& registry() const { return registry_; }
    AssetLibrary* assets() const { return assets_; }

    std::string file;
    void error(const std::string& path, const std::string& message);
    const std::vector<std::string>& errors() const { return errors_; }
    bool ok() const { return errors_.empty(); }
    void takeErrors(LoadContext& other);

    // References between objects are resolved after the whole tree exists.
    // Paths are names separated by '/', from the scene (or the template root).
    using Resolver = std::function<bool(SceneObject* target, std::string& why)>;
    void deferReference(const std::string& objectPath, const std::string& jsonPath, Resolver resolve);
    // Resolves against `root` (a template clone) or, with root == nullptr, against `roots`.
    void resolveReferences(SceneObject* root, const std::vector<SceneObject*>& roots);
    int layerByName(const std::string& name) const;
    std::function<int(const std::string&)> layerLookup;

private:
    struct Pending {
        std::string objectPath, jsonPath;
        Resolver resolve;
    };
    const Registry& registry_;
    AssetLibrary* assets_;
    std::vector<std::string> errors_;
    std::vector<Pending> pending_;
};

// How a field type is read from data. Specialised for every type a field may have.
template <class T, class Enable = void>
struct FieldCodec;

// The argument an operation receives by name: none, or one int, float, bool or text.
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;
enum class ArgKind { None, Int, Float, Bool, Text };
const char* argKindName(ArgKind k);

struct FieldInfo {
    std::string name;
    std::string typeName;
    std::function<void(Component*, const Value&, LoadContext&)> read;
};

struct OpInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component*, const OpArg&)> call;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    // Checks of a whole component once its fields are read: each returns what
    // is wrong, or nothing.
    std::vector<std::function<std::string(const Component*)>> checks;

    const FieldInfo* field(const std::string& n) const;
    const OpInfo* op(const std::string& n) const;
};

template <class T>
struct ArgOf;
template <>
struct ArgOf<int> {
    static constexpr ArgKind kind = ArgKind::Int;
};
template <>
struct ArgOf<float> {
    static constexpr ArgKind kind = ArgKind::Float;
};
template <>
struct ArgOf<bool> {
    static constexpr ArgKind kind = ArgKind::Bool;
};
template <>
struct ArgOf<std::string> {
    static constexpr ArgKind kind = ArgKind::Text;
};

namespace internal {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// What is wrong with a number past DataLimits::kMaxNumber, or "".
std::string outOfDataRange(double v);
// The same for every number a field's value holds: each field's numbers keep
// to the data's bound, so that nothing the data gives can overflow a float or
// a pixel further on.
template <class M>
std::string outOfDataRange(const M& value) {
    if constexpr (std::is_same_v<M, float> || std::is_same_v<M, double>) {
        return outOfDataRange(double(value));
    } else if constexpr (std::is_same_v<M, Vec2>) {
        std::string why = outOfDataRange(double(value.x));
        return why.empty() ? outOfDataRange(double(value.y)) : why;
    } else if constexpr (std::is_same_v<M, Vec3>) {
        std::string why = outOfDataRange(Vec2{value.x, value.y});
        return why.empty() ? outOfDataRange(double(value.z)) : why;
    } else if constexpr (IsVector<M>::value) {
        for (const auto& item : value)
            if (std::string why = outOfDataRange(item); !why.empty()) return why;
        return {};
    } else {
        return {};
    }
}
}  // namespace internal

template <class T>
class Describe {
public:
    explicit Describe(TypeInfo& info) : info_(info) {}

    // Members may be declared in a base class of T.
    template <class M, class C>
    Describe& field(const std::string& name, M C::*member) {
        return field(name, member, [](const M&) { return std::string(); });
    }

    // A field with a limit on its value, checked as the data loads: `check`
    // takes the value read and returns what is wrong with it, or an empty text.
    // A value that fails is reported with its file and JSON path and not taken.
    template <class M, class C, class Check>
    Describe& field(const std::string& name, M C::*member, Check check) {
        static_assert(std::is_base_of_v<C, T>);
        info_.fields.push_back(
            {name, FieldCodec<M>::name(), [member, check](Component* c, const Value& v, LoadContext& ctx) {
                 M& slot = static_cast<T*>(c)->*member;
                 const M before = slot;
                 const size_t errors = ctx.errors().size();
                 FieldCodec<M>::read(v, slot, ctx);
                 if (ctx.errors().size() != errors) return;
                 std::string why = check(slot);
                 if (why.empty()) why = internal::outOfDataRange(slot);
                 if (!why.empty()) {
                     slot = before;
                     ctx.error(v.path, why);
                 }
             }});
        return *this;
    }

    // A check of the component as a whole, for what no one field says (a
    // polygon without its points): reported at the component's JSON path.
    template <class F>
    Describe& check(F fn) {
        info_.checks.push_back([fn](const Component* c) -> std::string { return fn(*static_cast<const T*>(c)); });
        return *this;
    }

    // An operation that returns a timed routine starts it on the behaviour,
    // as if the behaviour had called startRoutine itself; other results are dropped.
    template <class R, class C>
    Describe& op(const std::string& name, R (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        info_.ops.push_back({name, ArgKind::None, [fn](Component* c, const OpArg&) {
                                 finish(static_cast<T*>(c), [&] { return (static_cast<T*>(c)->*fn)(); });
                             }});
        return *this;
    }

    template <class R, class C, class A>
    Describe& op(const std::string& name, R (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        using Arg = std::remove_cvref_t<A>;
        info_.ops.push_back({name, ArgOf<Arg>::kind, [fn](Component* c, const OpArg& a) {
                                 if (auto* v = std::get_if<Arg>(&a))
                                     finish(static_cast<T*>(c), [&] { return (static_cast<T*>(c)->*fn)(*v); });
                             }});
        return *this;
    }

    // Fields and operations of a described base class.
    template <class Base>
    Describe& inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        TypeInfo base;
        Describe<Base> d(base);
        Base::describe(d);
        for (auto& f : base.fields) info_.fields.push_back(std::move(f));
        for (auto& o : base.ops) info_.ops.push_back(std::move(o));
        for (auto& c : base.checks) info_.checks.push_back(std::move(c));
        return *this;
    }

private:
    template <class F>
    static void finish(T* target, F&& call) {
        using R = decltype(call());
        if constexpr (std::is_same_v<R, Routine>) {
            static_assert(std::is_base_of_v<Behaviour, T>, "only behaviours own routines");
            target->startRoutine(call());
        } else {
            (void)call();
        }
    }

    TypeInfo& info_;
};

class Registry {
public:
    template <class T>
    void add(const std::string& name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        info->type = typeid(T);
        info->create = [] { return std::unique_ptr<Component>(new T()); };
        Describe<T> d(*info);
        T::describe(d);
        byType_[typeid(T)] = info.get();
        byName_[name] = info.get();
        types_.push_back(std::move(info));
    }
    const TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(std::type_index type) const;
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

    // Calls an operation by name, checking the argument's kind. Returns false
    // (and calls nothing) when the operation is unknown or the argument is wrong.
    static bool call(Component* target, const std::string& op, const OpArg& arg = {});

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, const TypeInfo*> byName_;
    std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

// ---- Field codecs for the engine's own value types ----

template <>
struct FieldCodec<bool> {
    static const char* name() { return "bool"; }
    static void read(const Value& v, bool& out, LoadContext& ctx);
};
template <>
struct FieldCodec<int> {
    static const char* name() { return "int"; }
    static void read(const Value& v, int& out, LoadContext& ctx);
};
template <>
struct FieldCodec<float> {
    static const char* name() { return "float"; }
    static void read(const Value& v, float& out, LoadContext& ctx);
};
template <>
struct FieldCodec<double> {
    static const char* name() { return "float"; }
    static void read(const Value& v, double& out, LoadContext& ctx);
};
template <>
struct FieldCodec<std::string> {
    static const char* name() { return "text"; }
    static void read(const Value& v, std::string& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Vec2> {
    static const char* name() { return "vec2"; }
    static void read(const Value& v, Vec2& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Vec3> {
    static const char* name() { return "vec3"; }
    static void read(const Value& v, Vec3& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Color> {
    static const char* name() { return "colour"; }
    static void read(const Value& v, Color& out, LoadContext& ctx);
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static const char* name() { return "list"; }
    static void read(const Value& v, std::vector<T>& out, LoadContext& ctx) {
        if (!v.isArray()) return ctx.error(v.path, std::string("expected a list, found ") + Value::kindName(v.kind));
        out.clear();
        out.resize(v.items.size());
        for (size_t i = 0; i < v.items.size(); ++i) FieldCodec<T>::read(v.items[i], out[i], ctx);
    }
};

// A reference to a scene object or to a component on one: {"ref": "Path/To/Object"}
// or null. Resolved after the whole scene or template exists.
template <class T>
struct FieldCodec<Ref<T>> {
    static const char* name() { return "reference"; }
    static void read(const Value& v, Ref<T>& out, LoadContext& ctx) {
        out.reset();
        if (v.isNull()) return;
        const Value* path = v.isObject() ? v.member("ref") : nullptr;
        if (!path || !path->isString() || v.members.size() != 1)
            return ctx.error(v.path, "expected a reference {\"ref\": \"path\"} or null");
        Ref<T>* slot = &out;
        ctx.deferReference(path->text, path->path, [slot](SceneObject* target, std::string& why) {
            if constexpr (std::is_same_v<T, SceneObject>) {
                *slot = target;
                return true;
            } else {
                T* c = target->get<T>();
                if (!c) {
                    why = "the object has no component of the referenced type";
                    return false;
                }
                *slot = c;
                return true;
            }
        });
    }
};

}  // namespace rd
