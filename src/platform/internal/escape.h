// Keys and texts in the engine's line-based files (the settings store,
// recordings): spaces, control bytes, '%' and bytes above 0x7E are written as
// %XX, so a line always splits into its words at the spaces.
#pragma once

#include <string>

namespace rd::internal {

inline std::string escapeWord(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c <= 0x20 || c == '%' || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The length of escapeWord(s), without building it.
inline size_t escapedSize(const std::string& s) {
    size_t n = s.size();
    for (unsigned char c : s)
        if (c <= 0x20 || c == '%' || c >= 0x7F) n += 2;
    return n;
}

// False for a '%' not followed by two upper-case hex digits.
inline bool unescapeWord(const std::string& s, std::string& out) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return false;
        int hi = val(s[i + 1]), lo = val(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace rd::internal
