/*
 * Checks that a font file starts with a known tag and reads text alignments from data by name.
 */
#include "text.h"

#include "data.h"
#include "internal/render_internal.h"

namespace rd {

bool internal::checkFontFile(const std::string& path, std::string& why) {
    std::string head;
    // Four bytes are enough to tell the format. The rest of the font is not examined.
    if (!data::readFileHead(path, 4, head, &why)) return false;
    // TrueType outlines, OpenType with PostScript outlines, a collection, or Apple's TrueType tag.
    static const char* const kTags[] = {"\x00\x01\x00\x00", "OTTO", "ttcf", "true"};
    // The length is given explicitly because the first tag holds zero bytes, which would end an
    // ordinary string comparison early.
    for (const char* tag : kTags)
        if (head.size() == 4 && head.compare(0, 4, tag, 4) == 0) return true;
    why = "it is not a TrueType or OpenType font";
    return false;
}

void FieldCodec<TextAlign>::read(const Value& v, TextAlign& out, LoadContext& ctx) {
    // Each name maps to shares of the width and height, with y counted upwards: "topRight" is {1,
    // 1} and "bottom" is {0.5, 0}.
    static const struct {
        const char* name;
        TextAlign a;
    } kAligns[] = {{"topLeft", {0, 1}},    {"top", {0.5f, 1}},       {"topRight", {1, 1}},
                   {"left", {0, 0.5f}},    {"center", {0.5f, 0.5f}}, {"right", {1, 0.5f}},
                   {"bottomLeft", {0, 0}}, {"bottom", {0.5f, 0}},    {"bottomRight", {1, 0}}};
    if (v.isString())
        for (const auto& k : kAligns)
            if (v.text == k.name) {
                out = k.a;
                return;
            }
    ctx.error(v.path, "expected one of topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight");
}

}  // namespace rd
