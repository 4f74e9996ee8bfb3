// A parsed data value with the place it came from, so that every error can
// name its file and JSON path. The data loader builds these from JSON; the rest
// of the engine never sees JSON itself.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace rd {

// The largest numbers the data may give, far beyond any the game uses: past
// them float arithmetic stops meaning anything, and places, sizes and speeds
// would leave the range of the whole pixels they are drawn at.
struct DataLimits {
    static constexpr double kMaxNumber = 1e6;  // any number a field, a frame or a binding takes
    static constexpr double kMaxScale = 1000;  // an object's or a frame's stretch
    static constexpr double kMaxRate = 1000;   // an animation's frames per second
    static constexpr double kMaxAnchor = 100;  // an anchor, in parts of its parent's size
};

struct ValueMember;

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    bool integral = false;  // the number was written without a fraction or exponent
    std::string text;
    std::vector<Value> items;          // Array
    std::vector<ValueMember> members;  // Object, in file order
    std::string path;                  // JSON pointer, e.g. /objects/2/components/0/speed

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
    // A number no further from 0 than `limit` (never NaN or infinite).
    bool numberWithin(double limit) const { return isNumber() && std::fabs(number) <= limit; }
    // A whole number that an int holds.
    bool isInt() const { return isNumber() && integral && number >= -2147483648.0 && number <= 2147483647.0; }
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
