// Reading recipe JSON with errors that say where the problem is: every reader
// knows its path inside the recipe ("layers[2].env.decay"), and unknown keys are
// refused so a misspelt parameter never passes silently.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "synth_dsp.hpp"

namespace synth {

class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonReader {
public:
    JsonReader(const nlohmann::json& value, std::string path);

    const std::string& path() const { return path_; }
    const nlohmann::json& value() const { return value_; }
    bool has(const char* key) const;

    double number(const char* key) const;
    double number(const char* key, double fallback) const;
    // Like number(), but refuses values outside [lo, hi].
    double numberIn(const char* key, double fallback, double lo, double hi) const;
    double numberIn(const char* key, double lo, double hi) const;
    std::string string(const char* key) const;
    std::string string(const char* key, const std::string& fallback) const;
    JsonReader object(const char* key) const;
    const nlohmann::json& member(const char* key) const;

    void allowOnly(std::initializer_list<const char*> keys) const;
    std::string where(const std::string& key) const;
    [[noreturn]] void fail(const std::string& key, const std::string& problem) const;

private:
    const nlohmann::json& value_;
    std::string path_;
};

// "env": {"attack", "decay", "sustain", "release"}; missing stages keep the fallback.
Adsr readEnvelope(const JsonReader& parent, const char* key, const Adsr& fallback);

// A frequency given as "freq" (Hz) or "note" ("C5"); the prefix picks the pair,
// e.g. prefix "" reads freq/note and prefix "End" reads freqEnd/noteEnd.
bool readPitch(const JsonReader& parent, const char* freqKey, const char* noteKey, double& hz);

}  // namespace synth
