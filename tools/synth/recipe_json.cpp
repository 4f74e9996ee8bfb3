/*
 * Checks JSON settings as they are read and turns a failed check into a RecipeError that starts
 * with the path of the bad key. Lookups go through member(), which reports an absent key, and then
 * through a type check and, for numberIn, a range check. object() steps down one level and extends
 * the path. A reader keeps a reference to its JSON value, so the parsed document must outlive the
 * reader and those made from it.
 */
#include "recipe_json.hpp"

#include <cmath>
#include <cstring>
#include <sstream>

namespace synth {

JsonReader::JsonReader(const nlohmann::json& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value_.is_object()) throw RecipeError((path_.empty() ? "recipe" : path_) + ": must be an object");
}

bool JsonReader::has(const char* key) const { return value_.contains(key); }

std::string JsonReader::where(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

void JsonReader::fail(const std::string& key, const std::string& problem) const {
    throw RecipeError(where(key) + ": " + problem);
}

const nlohmann::json& JsonReader::member(const char* key) const {
    auto it = value_.find(key);
    if (it == value_.end()) fail(key, "is missing");
    return *it;
}

double JsonReader::number(const char* key) const {
    const nlohmann::json& v = member(key);
    if (!v.is_number()) fail(key, "must be a number");
    double d = v.get<double>();
    // NaN must be stopped here: both comparisons in numberIn are false for it, so it would pass
    // the range check.
    if (!std::isfinite(d)) fail(key, "must be finite");
    return d;
}

double JsonReader::number(const char* key, double fallback) const { return has(key) ? number(key) : fallback; }

double JsonReader::numberIn(const char* key, double lo, double hi) const {
    double d = number(key);
    if (d < lo || d > hi) {
        std::ostringstream s;
        s << "is " << d << ", must be from " << lo << " to " << hi;
        fail(key, s.str());
    }
    return d;
}

// The fallback is returned as given; only a value found in the JSON is held to [lo, hi].
double JsonReader::numberIn(const char* key, double fallback, double lo, double hi) const {
    return has(key) ? numberIn(key, lo, hi) : fallback;
}

std::string JsonReader::string(const char* key) const {
    const nlohmann::json& v = member(key);
    if (!v.is_string()) fail(key, "must be a string");
    return v.get<std::string>();
}

std::string JsonReader::string(const char* key, const std::string& fallback) const {
    return has(key) ? string(key) : fallback;
}

JsonReader JsonReader::object(const char* key) const {
    const nlohmann::json& v = member(key);
    if (!v.is_object()) fail(key, "must be an object");
    return JsonReader(v, where(key));
}

void JsonReader::allowOnly(std::initializer_list<const char*> keys) const {
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) {
            std::string list;
            for (const char* k : keys) list += (list.empty() ? "" : ", ") + std::string(k);
            fail(it.key(), "unknown key (known here: " + list + ")");
        }
    }
}

Adsr readEnvelope(const JsonReader& parent, const char* key, const Adsr& fallback) {
    Adsr env = fallback;
    if (!parent.has(key)) return env;
    JsonReader r = parent.object(key);
    r.allowOnly({"attack", "decay", "sustain", "release"});
    // The fallback is the value already in env, so {"decay": 0.2} changes the decay and leaves the
    // other three stages alone.
    env.attack = r.numberIn("attack", env.attack, 0.0, 30.0);
    env.decay = r.numberIn("decay", env.decay, 0.0, 30.0);
    env.sustain = r.numberIn("sustain", env.sustain, 0.0, 1.0);
    env.release = r.numberIn("release", env.release, 0.0, 30.0);
    return env;
}

// Returns false and leaves hz untouched when neither key is present, so a caller can preload a
// default and ignore the result.
bool readPitch(const JsonReader& parent, const char* freqKey, const char* noteKey, double& hz) {
    if (parent.has(freqKey) && parent.has(noteKey))
        parent.fail(noteKey, std::string("give either ") + freqKey + " or " + noteKey + ", not both");
    if (parent.has(freqKey)) {
        hz = parent.numberIn(freqKey, 0.0, 100000.0);
        return true;
    }
    if (parent.has(noteKey)) {
        // Only parseNote's invalid_argument gets the path added here. A RecipeError from string()
        // is a runtime_error, already carries its path and passes through.
        try {
            hz = midiToHz(parseNote(parent.string(noteKey)));
        } catch (const std::invalid_argument& e) {
            parent.fail(noteKey, e.what());
        }
        return true;
    }
    return false;
}

}  // namespace synth
