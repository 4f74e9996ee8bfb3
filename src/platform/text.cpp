/*
 * Turns an alignment name from the data into a pair of fractions by searching a table, so
 * "topRight" becomes {1, 1}.
 */
#include "text.h"

namespace rd {

void FieldCodec<TextAlign>::read(const Value& v, TextAlign& out, LoadContext& ctx) {
    static const struct {
        const char* name;
        TextAlign a;
    } kAligns[] = {{"topLeft", {0, 1}},    {"top", {0.5f, 1}},      {"topRight", {1, 1}},
                   {"left", {0, 0.5f}},    {"center", {0.5f, 0.5f}}, {"right", {1, 0.5f}},
                   {"bottomLeft", {0, 0}}, {"bottom", {0.5f, 0}},    {"bottomRight", {1, 0}}};
    if (v.isString())
        for (const auto& k : kAligns)
            if (v.text == k.name) {
                out = k.a;
                return;
            }
    // Reached by an unknown name or a value that is no string; the output keeps its earlier value.
    ctx.error(v.path, "expected one of topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight");
}

}  // namespace rd
