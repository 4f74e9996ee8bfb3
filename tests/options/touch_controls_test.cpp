// Touch controls as the player set them: the jump and fire buttons' size,
// opacity, sides and places on every screen shape, never below 9 mm on the
// glass, inside the safe area and with no hit area over another's or the
// pause button's; a touch finds them where they are.
#include <gtest/gtest.h>

#include "audio/audio_players.h"
#include "options/options.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "support/harness.h"

using rdtest::GameHarness;
using namespace rundown;

namespace {

struct Shape {
    const char* name;
    int width, height;
    int safeArea[4];
    float dpi;
};
const Shape kShapes[] = {
    {"16:9", 1280, 720, {-1, -1, -1, -1}, 0},
    {"4:3", 1024, 768, {-1, -1, -1, -1}, 0},
    {"21:9", 2560, 1080, {-1, -1, -1, -1}, 0},
    // A phone: 844 by 390 at 2.7 pixels a CSS pixel, with its notch and bar.
    {"notched phone", 844, 390, {47, 0, 47, 21}, 96 * 2.7f},
};

bool overlaps(const rd::Rect& a, const rd::Rect& b) {
    return a.x < b.right() - 0.5f && b.x < a.right() - 0.5f && a.y < b.top() - 0.5f && b.y < a.top() - 0.5f;
}
bool inside(const rd::Rect& r, const rd::Rect& area) {
    return r.x >= area.x - 0.5f && r.y >= area.y - 0.5f && r.right() <= area.right() + 0.5f &&
           r.top() <= area.top() + 0.5f;
}
rd::Rect picture(GameHarness& h, const char* path) { return h.find(path)->get<rd::LayoutRect>()->currentScreenRect(); }
rd::Rect hit(GameHarness& h, const char* path) { return h.find(path)->get<rd::Button>()->currentHitRect(); }

GameHarness::Options runOn(const Shape& s, std::vector<std::pair<std::string, int>> settings) {
    GameHarness::Options o;
    o.scene = "GamePlay";
    o.width = s.width;
    o.height = s.height;
    for (int i = 0; i < 4; ++i) o.safeArea[i] = s.safeArea[i];
    o.dpi = s.dpi;
    o.settings = std::move(settings);
    o.settings.push_back({"jumpTut", 1});
    o.settings.push_back({"fireTut", 1});
    return o;
}

}  // namespace

TEST(TouchControls, SizeOpacitySidesAndPlacesKeepToTheRulesOnEveryShape) {
    struct Case {
        const char* name;
        int scale, opacity, swap, jx, jy, fx, fy;
    } cases[] = {
        {"the layout's", 100, 100, 0, 0, 0, 0, 0},
        {"small and faint", 75, 30, 0, 0, 0, 0, 0},
        {"large and swapped", 150, 100, 1, 0, 0, 0, 0},
        {"moved in and up", 100, 60, 0, 200, 120, 150, 80},
        {"dragged past every edge", 150, 100, 0, 3000, 3000, 2000, 2000},
        {"fire dragged onto jump", 150, 100, 0, 0, 0, 2000, 0},
        {"jump dragged onto pause", 150, 100, 1, 2000, 2000, 0, 0},
    };
    for (const Shape& shape : kShapes)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + shape.name);
            // Out-of-range drags are stored as the nearest the option allows.
            auto clamp = [](int v) { return std::max(-2000, std::min(2000, v)); };
            GameHarness h(runOn(shape, {{options::kTouchScale, c.scale},
                                        {options::kTouchOpacity, c.opacity},
                                        {options::kTouchSwap, c.swap},
                                        {options::kTouchJumpX, clamp(c.jx)},
                                        {options::kTouchJumpY, clamp(c.jy)},
                                        {options::kTouchFireX, clamp(c.fx)},
                                        {options::kTouchFireY, clamp(c.fy)}}));
            h.step(2);
            const rd::Rect jump = picture(h, "HUD/Jump"), fire = picture(h, "HUD/Fire");
            const rd::Rect jumpHit = hit(h, "HUD/Jump"), fireHit = hit(h, "HUD/Fire");
            const rd::Rect pauseHit = hit(h, "HUD/PauseButton");
            const rd::Rect safe = rd::Screen::safeArea();
            const float mm9 = 9 * rd::Screen::pixelsPerMm();
            EXPECT_TRUE(inside(jump, safe) && inside(fire, safe));
            EXPECT_GE(std::min(jump.w, jump.h), mm9 - 0.5f);
            EXPECT_GE(std::min(fire.w, fire.h), mm9 - 0.5f);
            EXPECT_FALSE(overlaps(jumpHit, fireHit));
            EXPECT_FALSE(overlaps(jumpHit, pauseHit));
            EXPECT_FALSE(overlaps(fireHit, pauseHit));
            if (c.jx <= 300 && c.fx <= 300) {  // (dragged far, a control may cross the middle)
                EXPECT_EQ(jump.x + jump.w / 2 > float(shape.width) / 2, c.swap == 1) << "jump on its side";
            }
            EXPECT_EQ(h.find("HUD/Jump")->get<rd::Image>()->color.a, std::lround(220 * c.opacity / 100.0));
            // The size follows the option, unless the glass needs it larger.
            const float f = h.find("HUD")->get<rd::Canvas>()->scaleFor(shape.width, shape.height, safe);
            EXPECT_NEAR(jump.w, std::max(122 * f * c.scale / 100.0f, mm9), 1.5f);
        }
}

// A control moved or swapped is pressed where it is drawn, and its old place
// presses nothing.
TEST(TouchControls, ATouchFindsAControlWhereItWasPut) {
    GameHarness h(runOn(kShapes[0], {}));
    h.step(2);
    h.calm();
    h.step(30);
    const rd::Rect before = picture(h, "HUD/Jump");
    options::set(options::kTouchSwap, 1);
    options::set(options::kTouchJumpX, 150);
    options::set(options::kTouchJumpY, 100);
    h.step();
    const rd::Rect after = picture(h, "HUD/Jump");
    EXPECT_NEAR(after.right(), 1280 - 40 - 150, 1);
    EXPECT_NEAR(after.y, 40 + 100, 1);
    const std::string jumpClip = AudioEff::audioEff.get()->soundEff.at(0)->name();
    auto jumpsFromATouchAt = [&](rd::Rect r) {
        rd::Audio::clearRequests();
        const rd::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
        rd::Input::touchDown(3, at);
        h.step();
        rd::Input::touchUp(3, at);
        h.step(40);
        for (const rd::AudioRequest& q : rd::Audio::requests())
            if (q.clip == jumpClip) return true;
        return false;
    };
    EXPECT_TRUE(jumpsFromATouchAt(after));
    EXPECT_FALSE(jumpsFromATouchAt(before));
    // The jump hint goes with the button, to its left now.
    const rd::Rect hint = h.find("HUD/JumpHint")->get<rd::LayoutRect>()->currentScreenRect();
    EXPECT_LT(hint.right(), after.x);
}
