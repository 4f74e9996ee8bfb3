// Parsed scene and template files: the object definitions the engine
// instantiates. The JSON itself stays inside data.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "math.h"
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
    std::string tag = "Untagged";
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
// Parses JSON text into a Value tree; false with a message on a syntax error.
bool parseJson(const std::string& text, Value& out, std::string& error);
// Reads a whole file through the platform's byte reader.
bool readFile(const std::string& path, std::string& out);
// Builds object definitions, checking keys, component types and field names.
void parseObject(const Value& v, Engine& engine, const std::string& file, ObjectDef& out,
                 std::vector<std::string>& errors);
std::shared_ptr<SceneDef> parseScene(const std::string& name, const std::string& text, Engine& engine,
                                     std::vector<std::string>& errors);
std::vector<std::string> listFiles(const std::string& folder, const std::string& extension);
}  // namespace data

}  // namespace rd
