/*
 * Picks facts out of SVG text by scanning characters, without building an XML tree. readViewBox
 * lets findRootElement skip the prolog, checks the root's name and walks its attributes until it
 * meets viewBox. unsupportedFeatures and contentHash are independent of that and look at the whole
 * text, so they also work on input readViewBox rejects.
 */
#include "svg_header.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace rundown::atlas {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// `at` must not exceed the text length, or substr throws. A prefix running past the end simply
// compares unequal.
bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// Skips the prolog (XML declaration, comments, doctype with an internal
// subset, processing instructions) and returns the offset of the first
// element's '<', or npos.
std::size_t findRootElement(std::string_view text) {
    std::size_t i = 0;
    // Steps over a UTF-8 byte order mark, which would otherwise count as stray text before the
    // root.
    if (startsWith(text, 0, "\xEF\xBB\xBF")) i = 3;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
        } else if (startsWith(text, i, "<?")) {
            std::size_t end = text.find("?>", i + 2);
            if (end == std::string_view::npos) return end;
            i = end + 2;
        } else if (startsWith(text, i, "<!--")) {
            // Comments are tested before the general "<!" case, which would match them too and
            // stop at the first '>' inside the comment.
            std::size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) return end;
            i = end + 3;
        } else if (startsWith(text, i, "<!")) {
            // An internal subset holds '>' characters of its own. In `<!DOCTYPE svg [<!ENTITY a
            // "b">]>` the first '>' is at depth 1 and is skipped; the second, at depth 0, ends the
            // doctype.
            int bracketDepth = 0;
            std::size_t j = i + 2;
            for (; j < text.size(); ++j) {
                if (text[j] == '[') ++bracketDepth;
                else if (text[j] == ']') --bracketDepth;
                else if (text[j] == '>' && bracketDepth <= 0) break;
            }
            if (j >= text.size()) return std::string_view::npos;
            i = j + 1;
        } else if (text[i] == '<') {
            return i;
        } else {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool readViewBox(std::string_view text, ViewBox& out, std::string& reason) {
    std::size_t i = findRootElement(text);
    if (i == std::string_view::npos) {
        reason = "not an SVG document: no root element";
        return false;
    }
    ++i;
    std::size_t nameStart = i;
    while (i < text.size() && !isSpace(text[i]) && text[i] != '>' && text[i] != '/') ++i;
    std::string_view name = text.substr(nameStart, i - nameStart);
    // Accepts a namespace prefix such as "s:svg". The length test demands at least one character
    // before the colon.
    if (name != "svg" && !(name.size() > 4 && name.substr(name.size() - 4) == ":svg")) {
        reason = "not an SVG document: the root element is <" + std::string(name) + ">";
        return false;
    }

    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == '>' || text[i] == '/') break;
        std::size_t attrStart = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '>') ++i;
        std::string_view attr = text.substr(attrStart, i - attrStart);
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') {
            reason = "malformed <svg> start tag near attribute \"" + std::string(attr) + "\"";
            return false;
        }
        ++i;
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) {
            reason = "malformed <svg> start tag: unquoted value of \"" + std::string(attr) + "\"";
            return false;
        }
        char quote = text[i++];
        // Only the quote that opened the value closes it, so the other kind may appear inside, as
        // may '>'.
        std::size_t valueEnd = text.find(quote, i);
        if (valueEnd == std::string_view::npos) {
            reason = "malformed <svg> start tag: unterminated value of \"" + std::string(attr) + "\"";
            return false;
        }
        // strtod needs a terminated string, which a view into the text does not give.
        std::string value(text.substr(i, valueEnd - i));
        i = valueEnd + 1;
        // Other attributes are parsed only to get past them. The name must match exactly,
        // including case.
        if (attr != "viewBox") continue;

        double numbers[4];
        const char* p = value.c_str();
        // Blanks and commas both separate, so "0 0 24 12" and "0,0,24,12" read the same. With "0 0
        // 24" the fourth strtod consumes nothing and the value is refused.
        for (double& n : numbers) {
            while (*p != 0 && (isSpace(*p) || *p == ',')) ++p;
            char* end = nullptr;
            n = std::strtod(p, &end);
            // strtod also accepts "inf" and "nan", which the finite test turns away.
            if (end == p || !std::isfinite(n)) {
                reason = "viewBox \"" + value + "\" is not four numbers";
                return false;
            }
            p = end;
        }
        while (*p != 0 && (isSpace(*p) || *p == ',')) ++p;
        if (*p != 0) {
            reason = "viewBox \"" + value + "\" is not four numbers";
            return false;
        }
        if (numbers[2] <= 0 || numbers[3] <= 0) {
            reason = "viewBox \"" + value + "\" has no area";
            return false;
        }
        // The only write to `out`; on each failure the caller's value is unchanged.
        out = ViewBox{numbers[0], numbers[1], numbers[2], numbers[3]};
        return true;
    }
    reason = "the <svg> element has no viewBox";
    return false;
}

// Gives at most one message per feature, in table order. The search is purely textual, so a tag
// inside a comment counts too.
std::vector<std::string> unsupportedFeatures(std::string_view text) {
    struct Feature {
        std::string_view tag;
        std::string_view why;
    };
    static constexpr Feature kFeatures[] = {
        {"<text", "<text> depends on the fonts of the baking machine; draw lettering as paths"},
        {"<image", "<image> pulls in another file; embed the shape as paths"},
        {"<filter", "<filter> is not part of the art's SVG subset"},
        {"<foreignObject", "<foreignObject> is not part of the art's SVG subset"},
    };
    std::vector<std::string> found;
    for (const Feature& f : kFeatures) {
        std::size_t at = text.find(f.tag);
        while (at != std::string_view::npos) {
            // The character after the tag tells a whole name from the start of a longer one. At
            // the end of the text it is '\0', which matches nothing.
            char next = at + f.tag.size() < text.size() ? text[at + f.tag.size()] : '\0';
            // "<textPath" is also text; "<imageX" would be some other element.
            if (isSpace(next) || next == '>' || next == '/' || (f.tag == "<text" && next == 'P')) {
                found.emplace_back(f.why);
                break;
            }
            at = text.find(f.tag, at + 1);
        }
    }
    return found;
}

std::uint64_t contentHash(std::string_view bytes, std::uint64_t seed) {
    // FNV-1a, then a final avalanche so similar files spread over the whole range.
    std::uint64_t h = 14695981039346656037ull ^ seed;
    // Read as unsigned, so bytes above 127 are not sign-extended and the hash is the same on every
    // platform.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace rundown::atlas
