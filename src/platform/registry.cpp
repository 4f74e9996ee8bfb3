/*
 * Turns parsed JSON values into component fields and named calls into operations. Each field codec
 * checks a Value's kind and range, then either writes the result or reports through
 * LoadContext::error, and the reader that Describe::field builds compares the error count before
 * and after to tell which happened. A codec that failed silently would therefore pass as a
 * success. References take a second step: they queue in the context while the tree is being built,
 * and resolveReferences fills them in once the objects exist.
 */
#include "registry.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace rd {

const char* Value::kindName(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "true/false";
        case Kind::Number: return "a number";
        case Kind::String: return "a text";
        case Kind::Array: return "a list";
        case Kind::Object: return "an object";
    }
    // Reached only for a value outside the enumerators, since each named kind returns above.
    return "?";
}

const char* argKindName(ArgKind k) {
    switch (k) {
        case ArgKind::None: return "no argument";
        case ArgKind::Int: return "an int";
        case ArgKind::Float: return "a float";
        case ArgKind::Bool: return "a bool";
        case ArgKind::Text: return "a text";
    }
    return "?";
}

void LoadContext::error(const std::string& path, const std::string& message) {
    errors_.push_back(file + ": " + path + ": " + message);
}

// Moves the other context's messages behind this one's, keeping their order and the file names
// already put into them. Its pending references stay where they are.
void LoadContext::takeErrors(LoadContext& other) {
    for (auto& e : other.errors_) errors_.push_back(std::move(e));
    other.errors_.clear();
}

// Only queues the request. The resolver of a Ref field holds a pointer to the field itself, so the
// component must stay alive, and a list of references must not be resized, until resolveReferences
// has run.
void LoadContext::deferReference(const std::string& objectPath, const std::string& jsonPath, Resolver resolve) {
    pending_.push_back({objectPath, jsonPath, std::move(resolve)});
}

// Gives -1 when no lookup has been installed.
int LoadContext::layerByName(const std::string& name) const { return layerLookup ? layerLookup(name) : -1; }

// Runs each queued resolver once. A path that leads nowhere or a target that is refused becomes an
// error at the reference's own JSON path, and the remaining references are still tried.
void LoadContext::resolveReferences(SceneObject* root, const std::vector<SceneObject*>& roots) {
    for (auto& p : pending_) {
        SceneObject* target = nullptr;
        if (root) {
            target = (p.objectPath.empty() || p.objectPath == ".") ? root : root->find(p.objectPath);
        } else {
            // Without a root, the first name picks among the roots: "Level/Door/Hinge" looks for a
            // root "Level" and asks it for "Door/Hinge". With no slash, substr takes the whole
            // path and the root itself is the target.
            size_t slash = p.objectPath.find('/');
            std::string first = p.objectPath.substr(0, slash);
            for (SceneObject* r : roots)
                if (r->name() == first) {
                    target = slash == std::string::npos ? r : r->find(p.objectPath.substr(slash + 1));
                    // Roots may share a name, so the search goes on to the next one when this root
                    // lacks the rest of the path.
                    if (target) break;
                }
        }
        if (!target) {
            error(p.jsonPath, "no object at '" + p.objectPath + "'");
            continue;
        }
        std::string why;
        if (!p.resolve(target, why)) error(p.jsonPath, "'" + p.objectPath + "': " + why);
    }
    // Empties the queue so that a later call does not write through the same slots again.
    pending_.clear();
}

// The first match wins, so when an inherited field and an own field share a name, the one
// described earlier is found.
const FieldInfo* TypeInfo::field(const std::string& n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::op(const std::string& n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const TypeInfo* Registry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// The pointer stays good as long as the registry does: types_ owns each TypeInfo on the heap, so
// adding more types does not move it.
const TypeInfo* Registry::find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// True means the operation was really invoked. The kind is checked here because the wrapper made
// by Describe::op does nothing, without a word, when the argument has another type.
bool Registry::call(Component* target, const std::string& name, const OpArg& arg) {
    if (!target || !target->alive() || !target->type()) return false;
    const OpInfo* op = target->type()->op(name);
    if (!op) return false;
    // Indexed by the variant's alternative, so the order must match OpArg: an int has index 1 and
    // gives Int. There is no conversion, so an int passed to a float operation is refused.
    static constexpr ArgKind kinds[] = {ArgKind::None, ArgKind::Int, ArgKind::Float, ArgKind::Bool, ArgKind::Text};
    if (kinds[arg.index()] != op->arg) return false;
    op->call(target, arg);
    return true;
}

// ---- Field codecs ----

void FieldCodec<bool>::read(const Value& v, bool& out, LoadContext& ctx) {
    if (v.kind != Value::Kind::Bool)
        return ctx.error(v.path, std::string("expected true or false, found ") + Value::kindName(v.kind));
    out = v.boolean;
}

// Two separate refusals: 2.5 is reported as a fraction, while a whole number such as 3000000000
// gets the message about the range. The cast comes last because converting a value outside int's
// range is undefined.
void FieldCodec<int>::read(const Value& v, int& out, LoadContext& ctx) {
    if (!v.isNumber() || !v.integral)
        return ctx.error(v.path, std::string("expected a whole number, found ") +
                                     (v.isNumber() ? "a fraction" : Value::kindName(v.kind)));
    if (!v.isInt()) return ctx.error(v.path, "expected a whole number from -2147483648 to 2147483647");
    out = static_cast<int>(v.number);
}

namespace {
// A number a float can hold (beyond it the conversion is undefined). The
// tighter bound every field keeps to comes after its own check (registry.h).
bool fitsFloat(const Value& v) { return v.numberWithin(double(FLT_MAX)); }
}  // namespace

// An empty text means the number is within bounds. NaN compares false with everything, so it falls
// through to the message as well.
std::string internal::outOfDataRange(double v) {
    if (std::fabs(v) <= DataLimits::kMaxNumber) return {};
    char buf[80];
    std::snprintf(buf, sizeof buf, "the number is too large: expected one from %g to %g", -DataLimits::kMaxNumber,
                  DataLimits::kMaxNumber);
    return buf;
}

void FieldCodec<float>::read(const Value& v, float& out, LoadContext& ctx) {
    if (!v.isNumber()) return ctx.error(v.path, std::string("expected a number, found ") + Value::kindName(v.kind));
    if (!fitsFloat(v)) return ctx.error(v.path, "the number is too large");
    out = static_cast<float>(v.number);
}

// Needs no float check as nothing is narrowed; only infinities and NaN are turned away here, and
// the data's own bound follows in Describe::field.
void FieldCodec<double>::read(const Value& v, double& out, LoadContext& ctx) {
    if (!v.isNumber()) return ctx.error(v.path, std::string("expected a number, found ") + Value::kindName(v.kind));
    if (!std::isfinite(v.number)) return ctx.error(v.path, "the number is too large");
    out = v.number;
}

void FieldCodec<std::string>::read(const Value& v, std::string& out, LoadContext& ctx) {
    if (!v.isString()) return ctx.error(v.path, std::string("expected a text, found ") + Value::kindName(v.kind));
    out = v.text;
}

namespace {
// Fills out from the front and stops at the first bad item, so after a false result it may be half
// written and callers must not use it. It needs room for maxCount floats; entries beyond the
// list's length keep what the caller put there.
bool numbers(const Value& v, size_t minCount, size_t maxCount, float* out, LoadContext& ctx, const char* what) {
    if (!v.isArray() || v.items.size() < minCount || v.items.size() > maxCount) {
        ctx.error(v.path, std::string("expected ") + what);
        return false;
    }
    for (size_t i = 0; i < v.items.size(); ++i) {
        if (!v.items[i].isNumber()) {
            ctx.error(v.items[i].path, "expected a number");
            return false;
        }
        if (!fitsFloat(v.items[i])) {
            ctx.error(v.items[i].path, "the number is too large");
            return false;
        }
        out[i] = static_cast<float>(v.items[i].number);
    }
    return true;
}
}  // namespace

void FieldCodec<Vec2>::read(const Value& v, Vec2& out, LoadContext& ctx) {
    float n[2];
    if (numbers(v, 2, 2, n, ctx, "[x, y]")) out = {n[0], n[1]};
}

void FieldCodec<Vec3>::read(const Value& v, Vec3& out, LoadContext& ctx) {
    // The zeros supply z when the list has only two numbers.
    float n[3] = {0, 0, 0};
    if (numbers(v, 2, 3, n, ctx, "[x, y] or [x, y, z]")) out = {n[0], n[1], n[2]};
}

void FieldCodec<Color>::read(const Value& v, Color& out, LoadContext& ctx) {
    // [r, g, b] or [r, g, b, a] in 0..255, or "#rrggbb" / "#rrggbbaa".
    if (v.isString()) {
        const std::string& s = v.text;
        auto hex = [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        };
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#';
        // Every character after '#' must be a hex digit before hex() runs, since its arithmetic
        // means nothing for other characters.
        for (size_t i = 1; ok && i < s.size(); ++i) ok = std::isxdigit(static_cast<unsigned char>(s[i]));
        if (!ok) return ctx.error(v.path, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        // Two digits make one byte: in "#ff8000", byte(1) is 15 * 16 + 15 = 255, byte(3) is 8 * 16
        // + 0 = 128 and byte(5) is 0. With seven characters there is no alpha pair, so alpha is
        // 255.
        auto byte = [&](size_t i) { return static_cast<uint8_t>(hex(s[i]) * 16 + hex(s[i + 1])); };
        out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : uint8_t(255)};
        return;
    }
    // Starting at 255 makes a colour of three numbers opaque, and lets the range check below cover
    // all four entries.
    float n[4] = {255, 255, 255, 255};
    if (!numbers(v, 3, 4, n, ctx, "a colour [r, g, b, a] (0 to 255)")) return;
    for (float f : n)
        if (f < 0 || f > 255) return ctx.error(v.path, "colour components run from 0 to 255");
    // Fractions are cut, not rounded: 127.9 becomes 127.
    out = {uint8_t(n[0]), uint8_t(n[1]), uint8_t(n[2]), uint8_t(n[3])};
}

}  // namespace rd
