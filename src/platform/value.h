// A parsed data value with the place it came from, so that every error can
// name its file and JSON path. The data loader builds these from JSON; the rest
// of the engine never sees JSON itself.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace rd {

struct ValueMember;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    bool integral = false;  // the number was written without a fraction or exponent
    std::string text;
    std::vector<Value> items;                             // Array
    std::vector<ValueMember> members;                     // Object, in file order
    std::string path;                                     // JSON pointer, e.g. /objects/2/components/0/speed

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
    const Value* member(const std::string& key) const;
    static const char* kindName(Kind k);
};

// One key of an object value. A struct rather than a std::pair, because a pair
// may not hold a type that is still incomplete where the vector is declared.
struct ValueMember {
    std::string first;
    Value second;
};

inline const Value* Value::member(const std::string& key) const {
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

}  // namespace rd
