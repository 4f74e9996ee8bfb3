// rundown-jsonfmt: the canonical layout of the game's data files.
//
//   rundown-jsonfmt FILE...          rewrite the files in the canonical layout
//   rundown-jsonfmt --check FILE...  list the files that are not in it (exit 1)
//
// The layout: two spaces of indent; any value whose one-line form fits in the
// line (100 columns, indent included) is written on one line, as
// [0, 0, -10] or { "ref": "HUD/Distance" }; a list of plain values that does
// not fit is packed several to a line; everything else opens one member or
// item per line. Keys keep their order and numbers their shortest exact form.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
constexpr size_t kWidth = 100;

std::string oneLine(const Json& v) {
    if (v.is_array()) {
        if (v.empty()) return "[]";
        std::string out = "[";
        for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + oneLine(v[i]);
        return out + "]";
    }
    if (v.is_object()) {
        if (v.empty()) return "{}";
        std::string out = "{ ";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += (first ? "" : ", ") + Json(it.key()).dump() + ": " + oneLine(it.value());
            first = false;
        }
        return out + " }";
    }
    return v.dump();
}

bool plain(const Json& v) { return !v.is_array() && !v.is_object(); }

// Writes v whose first character lands at `column`; nested lines indent by
// `indent` + 2.
void write(const Json& v, size_t indent, size_t column, std::string& out, bool top) {
    std::string line = oneLine(v);
    if (!top && column + line.size() <= kWidth) {
        out += line;
        return;
    }
    const std::string pad(indent + 2, ' ');
    if (v.is_array()) {
        bool allPlain = true;
        for (const auto& i : v) allPlain = allPlain && plain(i);
        out += "[\n";
        if (allPlain) {
            std::string row;
            for (size_t i = 0; i < v.size(); ++i) {
                std::string item = v[i].dump() + (i + 1 < v.size() ? "," : "");
                if (!row.empty() && pad.size() + row.size() + 1 + item.size() > kWidth) {
                    out += pad + row + "\n";
                    row.clear();
                }
                row += (row.empty() ? "" : " ") + item;
            }
            if (!row.empty()) out += pad + row + "\n";
        } else {
            for (size_t i = 0; i < v.size(); ++i) {
                out += pad;
                write(v[i], indent + 2, pad.size(), out, false);
                out += i + 1 < v.size() ? ",\n" : "\n";
            }
        }
        out += std::string(indent, ' ') + "]";
        return;
    }
    if (v.is_object()) {
        out += "{\n";
        size_t n = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++n) {
            std::string key = Json(it.key()).dump() + ": ";
            out += pad + key;
            write(it.value(), indent + 2, pad.size() + key.size(), out, false);
            out += n + 1 < v.size() ? ",\n" : "\n";
        }
        out += std::string(indent, ' ') + "}";
        return;
    }
    out += line;
}

std::string format(const Json& root) {
    std::string out;
    write(root, 0, 0, out, true);
    return out + "\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--check") check = true;
        else if (a == "--help") {
            std::puts("usage: rundown-jsonfmt [--check] FILE...");
            return 0;
        } else files.push_back(a);
    }
    int bad = 0;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::cerr << f << ": cannot read\n";
            ++bad;
            continue;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        Json j = Json::parse(text, nullptr, false, true);
        if (j.is_discarded()) {
            std::cerr << f << ": not valid JSON\n";
            ++bad;
            continue;
        }
        std::string want = format(j);
        if (want == text) continue;
        if (check) {
            std::cout << f << ": not in the canonical layout (run tools/jsonfmt on it)\n";
            ++bad;
            continue;
        }
        std::ofstream o(f, std::ios::binary | std::ios::trunc);
        o << want;
        if (!o) {
            std::cerr << f << ": cannot write\n";
            ++bad;
        }
    }
    return bad ? 1 : 0;
}
