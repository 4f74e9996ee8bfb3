// Parsed scene and template files: the object definitions the engine
// instantiates. The JSON itself stays inside data.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "math.h"
#include "object.h"
#include "value.h"

namespace rd {

struct TypeInfo;
class Engine;

struct ComponentDef {
    std::string type;
    const TypeInfo* info = nullptr;
    std::vector<std::pair<std::string, Value>> fields;
    std::string path;
};

struct ObjectDef {
    std::string name;
    std::string tag = kUntagged;
    int layer = 0;
    bool active = true;
    Vec3 position, rotation, scale{1, 1, 1};
    bool hasPosition = false, hasRotation = false, hasScale = false, hasActive = false;
    bool keepOnLoad = false;
    // On a template instance these change the template's copy: a component
    // of a type the copy has overrides the fields it names (the n-th entry of a
    // type the n-th such component); other components are added. A child whose
    // name (or path, "Body/Head") the copy has changes that child in the same
    // way; other children are added.
    std::vector<ComponentDef> components;
    std::vector<ObjectDef> children;
    std::string instanceOf;  // a template placed in a scene or another template
    std::string file, path;
};

struct SceneDef {
    std::string name, file;
    std::vector<ObjectDef> objects;
};

namespace data {
// Deeper nesting than any data file needs; a file nested deeper is refused
// before it is parsed, so it cannot exhaust the stack.
constexpr int kMaxJsonDepth = 64;
// Parses JSON text into a Value tree; false with a message on a syntax error
// or nesting deeper than kMaxJsonDepth.
bool parseJson(const std::string& text, Value& out, std::string& error);
// Data and save files are small; a larger one is refused rather than read.
constexpr size_t kMaxFileBytes = size_t(4) << 20;
// Reads a whole regular file of at most maxBytes through the platform's byte
// reader; false, with the reason in `why`, for a missing file, a folder, a pipe
// or device, a larger file or one that cannot be opened.
bool readFile(const std::string& path, std::string& out, std::string* why = nullptr, size_t maxBytes = kMaxFileBytes);
// The first `count` bytes of a regular file (all of it when shorter), for
// checking what kind of file it is.
bool readFileHead(const std::string& path, size_t count, std::string& out, std::string* why = nullptr);
// Writes `text` into a file made new at `path`: whatever had the name (a
// link planted to an outside file, a pipe that would block the open) is
// removed, never opened. Synced to the disk before closing when `sync`. False,
// with errno saying why, when a step fails; the caller removes what is left.
bool writeNewFile(const std::string& path, const std::string& text, bool sync);
// Builds object definitions, checking keys, component types and field names.
void parseObject(const Value& v, Engine& engine, const std::string& file, ObjectDef& out,
                 std::vector<std::string>& errors);
std::shared_ptr<SceneDef> parseScene(const std::string& name, const std::string& text, Engine& engine,
                                     std::vector<std::string>& errors);
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);
// A key as one step of a JSON path ("boss/appear_0" is "boss~1appear_0").
std::string pointerKey(const std::string& key);
}  // namespace data

}  // namespace rd
