// Every text the game shows can be read: each label drawn keeps a contrast of
// at least 4.5:1 with what is drawn behind and around it.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "support/contrast.h"
#include "support/harness.h"

using rdtest::GameHarness;
using rdtest::TextReading;

// A plate and a label on a bare stage: the measure tells readable text from
// unreadable text, looks at the whole of the background and not its best
// pixel, takes a dark outline for what the letters stand on only when it is
// bold, and leaves out text that lies under a panel drawn over it.
TEST(Readable, TheMeasureSeesTheTextAgainstWhatIsBehindIt) {
    EXPECT_NEAR(rdtest::contrastRatio({255, 255, 255, 255}, {0, 0, 0, 255}), 21.0, 1e-9);
    EXPECT_NEAR(rdtest::contrastRatio({0x77, 0x77, 0x77, 255}, {255, 255, 255, 255}), 4.48, 0.01);

    struct Case {
        const char* name;
        rd::Color text, plate;
        rd::Color patch;  // over the plate right of the middle, under the text
        bool cover;       // an opaque board drawn over the label
        bool readable, hidden;
        float outline = 0;       // canvas units of dark edge around the glyphs
        float patchWidth = 300;  // the right half; narrow: a seam of the panel
    } cases[] = {
        {"white on near-black", {255, 255, 255, 255}, {30, 24, 44, 255}, {30, 24, 44, 255}, false, true, false},
        {"brown on dark purple", {0x5a, 0x3c, 0x28, 255}, {0x2b, 0x23, 0x58, 255}, {0x2b, 0x23, 0x58, 255}, false,
         false, false},
        {"grey on white, just under", {0x77, 0x77, 0x77, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, false,
         false, false},
        {"white, half over a pale patch", {255, 255, 255, 255}, {30, 24, 44, 255}, {235, 235, 220, 255}, false,
         false, false},
        {"white over a thin pale seam", {255, 255, 255, 255}, {30, 24, 44, 255}, {235, 235, 220, 255}, false, true,
         false, 0, 6},
        {"faint white on near-black", {255, 255, 255, 60}, {30, 24, 44, 255}, {30, 24, 44, 255}, false, false,
         false},
        {"white on a bright green button", {255, 255, 255, 255}, {0x3c, 0xbf, 0x5b, 255}, {0x3c, 0xbf, 0x5b, 255},
         false, false, false},
        {"white with a bold dark outline on it", {255, 255, 255, 255}, {0x3c, 0xbf, 0x5b, 255},
         {0x3c, 0xbf, 0x5b, 255}, false, true, false, 3},
        {"white with a hairline outline on it", {255, 255, 255, 255}, {0x3c, 0xbf, 0x5b, 255},
         {0x3c, 0xbf, 0x5b, 255}, false, false, false, 1},
        {"under an opaque board", {0x5a, 0x3c, 0x28, 255}, {0x2b, 0x23, 0x58, 255}, {0x2b, 0x23, 0x58, 255}, true,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness game;
        ASSERT_TRUE(game.loaded());
        game.keepOnlyCamera();
        rd::Engine& e = game.engine();
        rd::SceneObject* canvas = e.create("Stage");
        e.addComponent<rd::Canvas>(canvas)->setSortingLayer("Canvas");
        auto box = [&](const char* name, rd::SceneObject* parent, rd::Vec2 at, rd::Vec2 size) {
            rd::SceneObject* o = e.create(name, parent);
            auto* r = e.addComponent<rd::LayoutRect>(o);
            r->anchoredPosition = at;
            r->size = size;
            return o;
        };
        e.addComponent<rd::Image>(box("Plate", canvas, {0, 0}, {600, 200}))->color = c.plate;
        e.addComponent<rd::Image>(box("Patch", canvas, {150, 0}, {c.patchWidth, 200}))->color = c.patch;
        rd::TextLabel* label = e.addComponent<rd::TextLabel>(box("Label", canvas, {0, 0}, {600, 200}));
        label->text = "READ ME 1234";
        label->fontSize = 40;
        label->color = c.text;
        label->outline = c.outline;
        label->outlineColor = {0x2a, 0x1e, 0x2c, 255};
        if (c.cover) e.addComponent<rd::Image>(box("Board", canvas, {0, 0}, {640, 240}))->color = {90, 70, 160, 255};
        game.step();

        std::string error;
        std::vector<TextReading> readings = rdtest::readTexts(game, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(readings.size(), 1u);
        const TextReading& r = readings[0];
        EXPECT_EQ(r.path, "Stage/Label");
        EXPECT_EQ(r.hidden, c.hidden);
        if (!c.hidden) {
            EXPECT_GT(r.glyphPixels, 500);
            EXPECT_EQ(r.ratio >= rdtest::kReadableContrast, c.readable) << r.ratio;
        }
    }
}
