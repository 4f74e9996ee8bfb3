// How readable the interface's texts are: every text label drawn in the frame,
// its glyphs measured against what is drawn behind and around them, as the
// contrast ratio of the usual web guideline for body text (4.5:1 and up).
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"
#include "support/harness.h"

namespace rdtest {

// The guideline's figure: 4.5:1 for text a player has to read.
constexpr double kReadableContrast = 4.5;

// Relative luminance of an sRGB colour (0 black .. 1 white), and the contrast
// ratio of two colours (1 to 21), as the guideline defines them.
double relativeLuminance(rd::Color c);
double contrastRatio(rd::Color a, rd::Color b);

struct TextReading {
    std::string path;  // the label's object in the scene, "Menu/Main/Best/Text"
    std::string text;
    // Too little of it shows to be read: it lies under something drawn over it
    // (a panel, a dimming backdrop) or outside its scroll list. Not measured.
    bool hidden = false;
    // The contrast that nine tenths of the background under and right around
    // the glyphs keep with the text: a patch of the wrong colour behind part of
    // a word shows, a stray pixel does not.
    double ratio = 0;
    rd::Color textColour;  // as drawn, the glyphs' solid middles
    rd::Color backColour;  // the background at that tenth
    int glyphPixels = 0;   // solid glyph pixels measured
    // Where its letters are drawn (their ink, half-covered pixels and more)
    // and the label's own box, in screen pixels from the bottom-left.
    rd::Rect ink, box;
};

// Draws the frame as it stands (with the software renderer, offscreen: later
// frames of the harness are drawn too) and reads every text label drawn in it,
// in drawing order. Failures to draw are reported through `error`.
std::vector<TextReading> readTexts(GameHarness& game, std::string* error = nullptr);

// "Menu/Main/Best/Text": the object's names from its root.
std::string objectPath(const rd::SceneObject* o);

}  // namespace rdtest
