// The data loader: JSON scene, template and project files into object
// definitions. This is the only file that includes the JSON library.
#include "data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine.h"
#include "registry.h"

namespace rd {

namespace {

using Json = nlohmann::ordered_json;

// Copies the library's tree into plain Values, calling itself for each array item and object
// member. Each Value keeps the path that led to it, so that later checks can name the exact place
// of a mistake. The recursion goes as deep as the data, which is why parseJson limits the nesting
// first.
void toValue(const Json& j, const std::string& path, Value& out) {
    out.path = path.empty() ? "/" : path;
    switch (j.type()) {
        case Json::value_t::null: out.kind = Value::Kind::Null; break;
        case Json::value_t::boolean:
            out.kind = Value::Kind::Bool;
            out.boolean = j.get<bool>();
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            out.kind = Value::Kind::Number;
            out.number = j.get<double>();
            // Set for numbers written as integers only: 3 gets it, while 3.0 arrives as
            // number_float and does not. The checks for layers, frame rate and resolution ask for
            // it.
            out.integral = true;
            break;
        case Json::value_t::number_float:
            out.kind = Value::Kind::Number;
            out.number = j.get<double>();
            break;
        case Json::value_t::string:
            out.kind = Value::Kind::String;
            out.text = j.get<std::string>();
            break;
        case Json::value_t::array:
            out.kind = Value::Kind::Array;
            out.items.resize(j.size());
            for (size_t i = 0; i < j.size(); ++i) toValue(j[i], path + "/" + std::to_string(i), out.items[i]);
            break;
        case Json::value_t::object:
            out.kind = Value::Kind::Object;
            for (auto it = j.begin(); it != j.end(); ++it) {
                // The member is added before it is filled, so its Value is built in place. The
                // recursive call adds to that Value's own lists, never to this one, so the
                // reference from back() stays valid.
                out.members.push_back({it.key(), Value{}});
                toValue(it.value(), path + "/" + data::pointerKey(it.key()), out.members.back().second);
            }
            break;
        default: out.kind = Value::Kind::Null; break;
    }
}

std::string where(const std::string& file, const std::string& path) { return file + ": " + path + ": "; }

// Short form for limits in messages: %g drops trailing zeros, so 0.5 prints as "0.5" and 32.0 as
// "32".
std::string number(double n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", n);
    return buf;
}

// The deepest nesting of arrays and objects, found without parsing, so that a
// file nested a hundred thousand levels deep is refused before anything
// recursive sees it. Texts and comments are skipped as the parser skips them.
// Stops at the first level past `limit`; `line` is where.
int nestingDepth(const std::string& text, int limit, int& line) {
    // For {"objects": [{}]} the depth goes 1, 2, 3 and back to 0, and the result is 3.
    int depth = 0, deepest = 0;
    line = 1;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            // Brackets inside a text don't count. The character after a backslash is skipped, so
            // the escaped quote in "a\"[" does not end the text and its bracket is not taken for
            // an array.
            for (++i; i < n && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
                else if (text[i] == '\n') ++line;
            }
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i + 1 < n && text[i + 1] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            // The loop stops on the closing star; the extra step below moves to the slash, and the
            // outer loop then goes past it.
            for (i += 2; i + 1 < n && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') ++line;
            ++i;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Leaving at once keeps `line` at the bracket that went too deep, and the rest of the
            // text is not scanned.
            if (depth > limit) return depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Places and turns, and stretches, as far as the data may take them.
constexpr double kMaxCoordinate = DataLimits::kMaxNumber;
// Kept apart from the coordinate limit because parseObject passes one or the other to readVec3,
// according to the key.
constexpr double kMaxScale = DataLimits::kMaxScale;

// Reads [x, y] or [x, y, z] and stops at the first bad part with one error. `out` is written only
// when the whole list is good, so after a false it still holds what it had before. parseObject
// stores the result as its "has" flag.
bool readVec3(const Value& v, Vec3& out, float defaultZ, double limit, const std::string& file,
              std::vector<std::string>& errors) {
    if (!v.isArray() || v.items.size() < 2 || v.items.size() > 3) {
        errors.push_back(where(file, v.path) + "expected [x, y] or [x, y, z]");
        return false;
    }
    for (const auto& i : v.items) {
        if (!i.isNumber()) {
            errors.push_back(where(file, i.path) + "expected a number");
            return false;
        }
        // Written as "not within" rather than "greater than" so that a NaN, which fails every
        // comparison of this kind, would be refused too.
        if (!(std::fabs(i.number) <= limit)) {
            errors.push_back(where(file, i.path) + "expected a number from " + number(-limit) + " to " + number(limit));
            return false;
        }
    }
    // A missing z takes the caller's default: 0 for position and rotation, 1 for scale, so that
    // the scale [2, 3] becomes (2, 3, 1) and does not flatten z.
    out = {float(v.items[0].number), float(v.items[1].number),
           v.items.size() == 3 ? float(v.items[2].number) : defaultZ};
    return true;
}

}  // namespace

// Escapes a key for use as one step of a JSON Pointer path, where a slash separates the steps. The
// key "a/b~c" becomes "a~1b~0c". Going character by character means that a tilde written by an
// escape is never escaped again.
std::string data::pointerKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// Text to Value in three steps: the nesting check, the library's parse, then toValue. `out` is
// touched only after the first two succeed; on failure `error` says why.
bool data::parseJson(const std::string& text, Value& out, std::string& error) {
    int line = 0;
    // Has to come before the parse and toValue, which would otherwise meet the full depth. The
    // scan stops one level past the limit, so a result above it is enough to refuse the text.
    if (nestingDepth(text, kMaxJsonDepth, line) > kMaxJsonDepth) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels (line " + std::to_string(line) + ")";
        return false;
    }
    // The arguments mean no callback, no exceptions and comments allowed. Without exceptions a
    // syntax error shows up as a discarded value, tested next.
    Json j = Json::parse(text, nullptr, false, true);
    if (j.is_discarded()) {
        // Parse again with exceptions on, only to get the library's message.
        try {
            Json again = Json::parse(text, nullptr, true, true);
            (void)again;
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (error.empty()) error = "not valid JSON";
        return false;
    }
    // Starts from an empty Value, since toValue appends members and would otherwise add to those
    // of an earlier use.
    out = Value{};
    toValue(j, "", out);
    return true;
}

// Fills one object definition and, through "children", the whole tree below it. It returns
// nothing: mistakes are added to `errors` and reading goes on, so one pass reports as many as it
// can. A caller learns of failure by seeing whether the list grew. The engine's project and
// registered component types must be in place before, as tags, layers and components are looked up
// in them.
void data::parseObject(const Value& v, Engine& engine, const std::string& file, ObjectDef& out,
                       std::vector<std::string>& errors) {
    out.file = file;
    out.path = v.path;
    if (!v.isObject()) {
        errors.push_back(where(file, v.path) + "expected an object definition");
        return;
    }
    for (const auto& [key, val] : v.members) {
        if (key == "name") {
            if (val.isString()) out.name = val.text;
            else errors.push_back(where(file, val.path) + "expected a text");
        } else if (key == "tag") {
            if (!val.isString()) {
                errors.push_back(where(file, val.path) + "expected a text");
                continue;
            }
            const auto& tags = engine.project().tags;
            // The untagged name is accepted without being listed in the project.
            if (val.text != kUntagged && std::find(tags.begin(), tags.end(), val.text) == tags.end())
                errors.push_back(where(file, val.path) + "unknown tag '" + val.text + "' (not in project.json)");
            out.tag = val.text;
        } else if (key == "layer") {
            // -1 stands for "not found yet". A text is looked up by name; a number must be whole
            // and from 0 to 31, the bits of a camera's culling mask. So 31 is taken, while 32 and
            // 1.5 leave -1 and are reported.
            int layer = val.isString() ? engine.project().layerIndex(val.text) : -1;
            if (val.isNumber() && val.integral && val.number >= 0 && val.number < 32) layer = int(val.number);
            if (layer < 0)
                errors.push_back(where(file, val.path) + "unknown layer " +
                                 (val.isString() ? "'" + val.text + "'" : "value"));
            else out.layer = layer;
        } else if (key == "active") {
            if (val.kind == Value::Kind::Bool) {
                out.active = val.boolean;
                // Tells an "active" that the data gave from one left out, which the boolean alone
                // can't do. The flags for position, rotation and scale serve the same end.
                out.hasActive = true;
            } else {
                errors.push_back(where(file, val.path) + "expected true or false");
            }
        } else if (key == "keepOnLoad") {
            if (val.kind == Value::Kind::Bool) out.keepOnLoad = val.boolean;
            else errors.push_back(where(file, val.path) + "expected true or false");
        } else if (key == "position") {
            out.hasPosition = readVec3(val, out.position, 0, kMaxCoordinate, file, errors);
        } else if (key == "rotation") {
            // The range test for a single number comes first; otherwise a value too large would be
            // taken by the next branch, which checks only the kind.
            if (val.isNumber() && !(std::fabs(val.number) <= kMaxCoordinate)) {
                errors.push_back(where(file, val.path) + "expected an angle from " + number(-kMaxCoordinate) + " to " +
                                 number(kMaxCoordinate) + " degrees");
            } else if (val.isNumber()) {
                // A single number turns about z, so 90 means the same as [0, 0, 90].
                out.rotation = {0, 0, float(val.number)};
                out.hasRotation = true;
            } else {
                out.hasRotation = readVec3(val, out.rotation, 0, kMaxCoordinate, file, errors);
            }
        } else if (key == "scale") {
            if (val.isNumber() && !(std::fabs(val.number) <= kMaxScale)) {
                errors.push_back(where(file, val.path) + "expected a scale from " + number(-kMaxScale) + " to " +
                                 number(kMaxScale));
            } else if (val.isNumber()) {
                // A single number stretches x and y alike and leaves z at 1: 2 becomes (2, 2, 1).
                out.scale = {float(val.number), float(val.number), 1};
                out.hasScale = true;
            } else {
                out.hasScale = readVec3(val, out.scale, 1, kMaxScale, file, errors);
            }
        } else if (key == "instance") {
            if (val.isString()) out.instanceOf = val.text;
            else errors.push_back(where(file, val.path) + "expected a template name");
        } else if (key == "components") {
            if (!val.isArray()) {
                errors.push_back(where(file, val.path) + "expected a list of components");
                continue;
            }
            // A component without a type, or with an unknown one, is dropped whole with one error.
            // An unknown field is dropped alone, and the rest of its component is kept, so that
            // its other fields are checked as well.
            for (const auto& cv : val.items) {
                ComponentDef cd;
                cd.path = cv.path;
                const Value* type = cv.isObject() ? cv.member("type") : nullptr;
                if (!type || !type->isString()) {
                    errors.push_back(where(file, cv.path) + "a component needs \"type\"");
                    continue;
                }
                cd.type = type->text;
                cd.info = engine.registry().find(cd.type);
                if (!cd.info) {
                    errors.push_back(where(file, type->path) + "unknown component type '" + cd.type + "'");
                    continue;
                }
                for (const auto& [fk, fv] : cv.members) {
                    if (fk == "type") continue;
                    // Only the field's name is checked here; its value is stored as it was read.
                    if (!cd.info->field(fk)) {
                        errors.push_back(where(file, fv.path) + "unknown field '" + fk + "' of " + cd.type);
                        continue;
                    }
                    cd.fields.emplace_back(fk, fv);
                }
                out.components.push_back(std::move(cd));
            }
        } else if (key == "children") {
            if (!val.isArray()) {
                errors.push_back(where(file, val.path) + "expected a list of objects");
                continue;
            }
            for (const auto& cv : val.items) {
                // The child is added first and then filled in place. The call below adds only to
                // the child's own lists, so back() stays valid while it runs.
                out.children.emplace_back();
                parseObject(cv, engine, file, out.children.back(), errors);
            }
        } else {
            errors.push_back(where(file, val.path) + "unknown key '" + key + "'");
        }
    }
}

// Builds a scene from a text the caller has already read; the file name made here labels the
// errors. It returns nullptr only when the text doesn't parse or its root is no object. Mistakes
// further in still give a definition, so the caller must look at `errors` as well as the pointer.
// A root without "objects" gives a scene with none.
std::shared_ptr<SceneDef> data::parseScene(const std::string& name, const std::string& text, Engine& engine,
                                           std::vector<std::string>& errors) {
    auto def = std::make_shared<SceneDef>();
    def->name = name;
    def->file = "scenes/" + name + ".json";
    Value root;
    std::string err;
    if (!parseJson(text, root, err)) {
        errors.push_back(def->file + ": " + err);
        return nullptr;
    }
    if (!root.isObject()) {
        errors.push_back(where(def->file, "/") + "expected {\"objects\": [...]}");
        return nullptr;
    }
    for (const auto& [key, val] : root.members) {
        if (key != "objects") {
            errors.push_back(where(def->file, val.path) + "unknown key '" + key + "'");
            continue;
        }
        if (!val.isArray()) {
            errors.push_back(where(def->file, val.path) + "expected a list of objects");
            continue;
        }
        for (const auto& ov : val.items) {
            def->objects.emplace_back();
            parseObject(ov, engine, def->file, def->objects.back(), errors);
        }
    }
    return def;
}

// Reads project.json into a local config and puts it in the engine only if nothing was wrong.
// After a false the engine keeps the project and frame rate it had.
bool Engine::loadProject(std::vector<std::string>& errors) {
    const std::string file = "project.json";
    std::string text, err, why;
    if (!data::readFile(assets_.path(file), text, &why)) {
        errors.push_back(file + ": cannot read " + assets_.path(file) + ": " + why);
        return false;
    }
    Value root;
    if (!data::parseJson(text, root, err)) {
        errors.push_back(file + ": " + err);
        return false;
    }
    ProjectConfig cfg;
    // The caller's list may already hold errors, so success is judged by growth, not by emptiness.
    size_t before = errors.size();
    // Appends a list of texts to `out`. A null entry becomes an empty text instead of being
    // skipped, so that the entries after it keep their index: in ["a", null, "b"], "b" stays at 2.
    auto strings = [&](const Value& v, std::vector<std::string>& out) {
        if (!v.isArray()) return errors.push_back(where(file, v.path) + "expected a list of texts");
        for (const auto& i : v.items) {
            if (i.isString()) out.push_back(i.text);
            else if (i.isNull()) out.emplace_back();
            else errors.push_back(where(file, i.path) + "expected a text");
        }
    };
    for (const auto& [key, val] : root.members) {
        if (key == "scenes") strings(val, cfg.scenes);
        else if (key == "tags") strings(val, cfg.tags);
        else if (key == "layers") {
            strings(val, cfg.layers);
            // Layer numbers are bits of the camera's 32-bit culling mask, so a 33rd layer would
            // have no bit.
            if (cfg.layers.size() > 32) errors.push_back(where(file, val.path) + "at most 32 layers");
        } else if (key == "sortingLayers") strings(val, cfg.sortingLayers);
        else if (key == "referenceResolution") {
            // The interface is scaled by the screen's size over this one: zero divides.
            auto side = [](const Value& n) { return n.isNumber() && n.integral && n.number >= 1 && n.number <= 16384; };
            if (val.isArray() && val.items.size() == 2 && side(val.items[0]) && side(val.items[1])) {
                cfg.referenceWidth = int(val.items[0].number);
                cfg.referenceHeight = int(val.items[1].number);
            } else {
                errors.push_back(where(file, val.path) + "expected [width, height], whole numbers from 1 to 16384");
            }
        } else if (key == "targetFrameRate") {
            if (val.isNumber() && val.integral && val.number >= 1 && val.number <= 1000)
                cfg.targetFrameRate = int(val.number);
            else errors.push_back(where(file, val.path) + "expected frames per second, a whole number from 1 to 1000");
        } else if (key == "settings") {
            if (!val.isObject()) {
                errors.push_back(where(file, val.path) + "expected an object of texts");
                continue;
            }
            for (const auto& [sk, sv] : val.members) {
                if (sv.isString()) cfg.settings.emplace_back(sk, sv.text);
                else errors.push_back(where(file, sv.path) + "expected a text");
            }
        }
        // Other sections (physics' collision matrix, ...) belong to the engine
        // parts that read them from `raw`.
    }
    // Checked after the loop to catch a missing "scenes" as well as an empty one. It also refuses
    // a root that is no object, which has no members and so leaves the list empty.
    if (cfg.scenes.empty()) errors.push_back(where(file, "/scenes") + "the scene list is empty");
    // Moved only now, because the loop's keys and values are references into `root`.
    cfg.raw = std::move(root);
    if (errors.size() != before) return false;
    project_ = std::move(cfg);
    // The engine keeps its own copy of the rate, so it has to be set along with the project.
    targetFrameRate_ = project_.targetFrameRate;
    return true;
}

}  // namespace rd
