// Text size: the head-up display grows as one with the text, and every
// panel's labels grow inside their boxes (the readable tests measure that
// every label of every panel stays inside its box at each size).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "options/options.h"
#include "platform/internal/render.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

// Draws the frame as it stands and returns the pixel size each label was drawn at.
std::vector<int> drawnSizes(GameHarness& h, const std::vector<const char*>& labels) {
    rd::RenderSystem* render = rd::RenderSystem::current();
    EXPECT_TRUE(render && render->useOffscreenTarget());
    if (SDL_Surface* s = render ? render->renderToSurface() : nullptr) SDL_FreeSurface(s);
    std::vector<int> sizes;
    for (const char* path : labels) sizes.push_back(h.find(path)->get<rd::TextLabel>()->drawnSize());
    return sizes;
}

}  // namespace

TEST(TextSize, TheHudGrowsWithTheTextAndPanelsGrowInsideTheirBoxes) {
    const std::vector<const char*> labels = {"HUD/Distance/Value", "HUD/Coins/Value", "HUD/Results/Board/DistanceLabel",
                                             "HUD/Results/Board/Distance"};
    std::vector<int> own;
    for (int size : {100, 125, 150}) {
        GameHarness::Options o;
        o.scene = "GamePlay";
        o.settings = {{options::kTextSize, size}, {"jumpTut", 1}, {"fireTut", 1}};
        GameHarness h(o);
        h.step(2);
        h.calm();
        h.find("HUD/Results")->setActive(true);
        h.step();
        const std::vector<int> sizes = drawnSizes(h, labels);
        if (size == 100) {
            own = sizes;
            continue;
        }
        const float k = size / 100.0f;
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(std::string(labels[i]) + " at " + std::to_string(size));
            EXPECT_GT(sizes[i], own[i]);
            // The counters grow as a whole, their letters with them (and
            // more, as far as their boxes take); a panel's label inside its box.
            if (i < 2) EXPECT_GE(sizes[i], own[i] * k - 1);
            else EXPECT_LE(sizes[i], std::lround(own[i] * k));
            const rd::TextLabel* t = h.find(labels[i])->get<rd::TextLabel>();
            const rd::Rect box = h.find(labels[i])->get<rd::LayoutRect>()->screenRect(), drawn = t->drawnRect();
            EXPECT_LE(drawn.w, box.w + 1);
        }
    }
}
