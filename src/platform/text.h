// Fonts (assets/fonts/<name>.ttf or .otf, by name such as "Dosis-Bold") and
// text labels placed in the world, such as the shot counter above the character.
#pragma once

#include <string>
#include <vector>

#include "assets.h"
#include "sprite.h"

namespace rd {

class Font {
public:
    Font(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

private:
    std::string name_, path_;
};
template <>
struct AssetKind<Font> {
    static constexpr const char* name = "font";
};
// The font texts use when they name none.
constexpr const char* kDefaultFont = "Dosis-Bold";

// Where a text sits in its box (UI) or around its object (world): one of the nine
// "topLeft", "top", "topRight", "left", "center", "right", "bottomLeft", "bottom", "bottomRight".
struct TextAlign {
    float x = 0.5f, y = 0.5f;  // 0 left/bottom, 1 right/top
};
template <>
struct FieldCodec<TextAlign> {
    static const char* name() { return "alignment"; }
    static void read(const Value& v, TextAlign& out, LoadContext& ctx);
};

class WorldText : public WorldDrawable {
public:
    std::string text;
    const Font* font = nullptr;  // nullptr: the default font
    float size = 0.5f;           // line height in world units
    Color color;
    TextAlign alignment;

    void setText(const std::string& t) { text = t; }

    static void describe(Describe<WorldText>& d) {
        d.field("text", &WorldText::text)
            .field("font", &WorldText::font)
            .field("size", &WorldText::size)
            .field("color", &WorldText::color)
            .field("alignment", &WorldText::alignment)
            .field("sortingLayer", &WorldText::sortingLayer)
            .field("sortingOrder", &WorldText::sortingOrder)
            .op("setText", &WorldText::setText);
    }
};

}  // namespace rd
