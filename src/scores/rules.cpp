/*
 * Compares against plain character ranges instead of the locale's letter tests, so the same text
 * gets the same answer on every machine.
 */
#include "scores/rules.h"

namespace rundown::scores {

bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
           c == '_';
}

bool validName(const std::string& name) {
    if (name.size() < kNameMin || name.size() > kNameMax) return false;
    // The length check above guarantees at least three characters, which front() and back() need.
    if (name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name)
        if (!nameChar(c)) return false;
    return true;
}

bool validDeviceId(const std::string& id) {
    if (id.size() != kDeviceIdChars) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace rundown::scores
