#include "support/contrast.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/camera.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/ui.h"

namespace rdtest {

namespace {

using rd::internal::Blit;

double linear(uint8_t channel) {
    double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminanceOf(const uint8_t* rgb) {
    static double table[256];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) table[i] = linear(uint8_t(i));
        made = true;
    }
    return 0.2126 * table[rgb[0]] + 0.7152 * table[rgb[1]] + 0.0722 * table[rgb[2]];
}

double ratioOf(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

// The pixels of one area of the screen, read back after a replay.
struct Pixels {
    SDL_Rect area{};
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const {
        return &rgba[(size_t(y - area.y) * size_t(area.w) + size_t(x - area.x)) * 4];
    }
};

// Plays draw lists on the renderer the frame was drawn with (its textures live there).
class Replay {
public:
    Replay(SDL_Renderer* r, SDL_Color background, const std::vector<SDL_Rect>& clips)
        : r_(r), background_(background), clips_(clips) {}

    Pixels draw(const std::vector<Blit>& blits, const SDL_Rect& area, SDL_Color clear) {
        SDL_RenderSetClipRect(r_, nullptr);
        SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r_, clear.r, clear.g, clear.b, 255);
        SDL_RenderClear(r_);
        rd::internal::executeBlits(r_, blits, clips_, true);
        SDL_RenderSetClipRect(r_, nullptr);
        Pixels p;
        p.area = area;
        p.rgba.resize(size_t(area.w) * size_t(area.h) * 4);
        SDL_RenderReadPixels(r_, &area, SDL_PIXELFORMAT_RGBA32, p.rgba.data(), area.w * 4);
        return p;
    }
    Pixels draw(const std::vector<Blit>& blits, const SDL_Rect& area) { return draw(blits, area, background_); }

private:
    SDL_Renderer* r_;
    SDL_Color background_;
    const std::vector<SDL_Rect>& clips_;
};

// Where a blit may put pixels, rotated ones included.
SDL_Rect reach(const Blit& b) {
    if (b.angle == 0) {
        return {int(std::floor(b.dst.x)), int(std::floor(b.dst.y)), int(std::ceil(b.dst.w)) + 1,
                int(std::ceil(b.dst.h)) + 1};
    }
    float half = std::sqrt(b.dst.w * b.dst.w + b.dst.h * b.dst.h) * 0.5f + 1;
    float cx = b.dst.x + b.center.x, cy = b.dst.y + b.center.y;
    // Rotation about `center` moves the middle of the picture by at most its distance from it.
    float dx = b.dst.w * 0.5f - b.center.x, dy = b.dst.h * 0.5f - b.center.y;
    float spread = half + std::sqrt(dx * dx + dy * dy);
    return {int(std::floor(cx - spread)), int(std::floor(cy - spread)), int(std::ceil(2 * spread)) + 1,
            int(std::ceil(2 * spread)) + 1};
}

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

struct Label {
    rd::TextLabel* label;
    rd::Color colour;  // its own, while the frame is drawn with a marker colour
};

// A colour no picture of the game is tinted with, one per label, so that each
// label's blit can be told in the draw list.
SDL_Color marker(size_t k) { return {0x5b, uint8_t(k & 0xff), uint8_t(0xc1 ^ (k >> 8)), 0xff}; }

bool sameColour(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

}  // namespace

double relativeLuminance(rd::Color c) {
    const uint8_t rgb[3] = {c.r, c.g, c.b};
    return luminanceOf(rgb);
}

double contrastRatio(rd::Color a, rd::Color b) { return ratioOf(relativeLuminance(a), relativeLuminance(b)); }

std::string objectPath(const rd::SceneObject* o) {
    std::string path;
    for (; o; o = o->parent()) path = path.empty() ? o->name() : o->name() + "/" + path;
    return path;
}

std::vector<TextReading> readTexts(GameHarness& game, std::string* error) {
    std::vector<TextReading> out;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return out;
    };
    rd::RenderSystem* render = rd::RenderSystem::current();
    if (!render || !render->useOffscreenTarget()) return fail("no offscreen target to draw on");

    // The frame, drawn with each label in a marker colour of its own.
    std::vector<Label> labels;
    for (rd::SceneObject* o : game.engine().objects()) {
        rd::TextLabel* t = o->get<rd::TextLabel>();
        if (!t || !o->activeInHierarchy() || !t->enabled() || t->text.empty() || t->color.a == 0) continue;
        labels.push_back({t, t->color});
    }
    for (size_t k = 0; k < labels.size(); ++k) {
        SDL_Color m = marker(k);
        labels[k].label->color = {m.r, m.g, m.b, m.a};
    }
    SDL_Surface* shot = render->renderToSurface();
    for (const Label& l : labels) l.label->color = l.colour;
    if (!shot) return fail("the frame could not be drawn");
    SDL_FreeSurface(shot);
    std::vector<Blit> blits = render->lastBlits();
    const std::vector<SDL_Rect> clips = render->lastClips();

    // Which blit draws which label; then the frame as it really is.
    std::vector<int> blitOf(labels.size(), -1);
    for (size_t i = 0; i < blits.size(); ++i) {
        if (!blits[i].texture) continue;
        for (size_t k = 0; k < labels.size(); ++k) {
            if (!sameColour(blits[i].color, marker(k))) continue;
            if (blitOf[k] >= 0) return fail(objectPath(labels[k].label->object()) + " is drawn twice");
            blitOf[k] = int(i);
            const rd::Color& c = labels[k].colour;
            blits[i].color = {c.r, c.g, c.b, c.a};
        }
    }

    const int W = render->width(), H = render->height();
    rd::Camera* cam = render->mainCamera();
    const rd::Color bg = cam ? cam->background : rd::Color{0, 0, 0, 255};
    Replay replay(render->targetRenderer(), {bg.r, bg.g, bg.b, 255}, clips);
    const SDL_Rect screen{0, 0, W, H};
    const Pixels onScreen = replay.draw(blits, screen);

    for (size_t k = 0; k < labels.size(); ++k) {
        TextReading reading;
        reading.path = objectPath(labels[k].label->object());
        reading.text = labels[k].label->text;
        const int i = blitOf[k];
        if (i < 0) {  // laid out too small to draw, or not on a drawn canvas
            reading.hidden = true;
            out.push_back(reading);
            continue;
        }
        const Blit& b = blits[size_t(i)];
        // Glyphs, and a ring around them a third as wide as a bold stroke:
        // what the eye sets the letters against, an outline if they have one.
        const float radius = std::max(1.0f, b.dst.h * 0.04f);
        const int ring = int(std::ceil(radius));
        SDL_Rect area = reach(b);
        area = {area.x - ring, area.y - ring, area.w + 2 * ring, area.h + 2 * ring};
        SDL_Rect clamped;
        if (!SDL_IntersectRect(&area, &screen, &clamped)) {
            reading.hidden = true;
            out.push_back(reading);
            continue;
        }
        area = clamped;

        // How much of each pixel the glyphs cover: the label alone, white on black.
        std::vector<Blit> alone{b};
        alone[0].color = {255, 255, 255, 255};
        const Pixels cover = replay.draw(alone, area, {0, 0, 0, 255});
        // What is behind the label: everything drawn before it.
        const Pixels behind = replay.draw(std::vector<Blit>(blits.begin(), blits.begin() + i), area);
        // How much of it shows through what is drawn after it: the label in
        // white and in black under the rest of the frame.
        bool coveredLater = false;
        for (size_t j = size_t(i) + 1; j < blits.size() && !coveredLater; ++j)
            coveredLater = overlaps(reach(blits[j]), area);
        Pixels white, black;
        if (coveredLater) {
            std::vector<Blit> list = blits;
            list[size_t(i)].color = {255, 255, 255, 255};
            white = replay.draw(list, area);
            list[size_t(i)].color = {0, 0, 0, 255};
            black = replay.draw(list, area);
        }

        auto coverage = [&](int x, int y) { return cover.at(x, y)[0] / 255.0; };
        auto shows = [&](int x, int y) {
            if (!coveredLater) return 1.0;
            double c = coverage(x, y);
            return c > 0 ? (white.at(x, y)[0] - black.at(x, y)[0]) / 255.0 / c : 0.0;
        };
        double most = 0;
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x) most = std::max(most, coverage(x, y));
        {
            int x0 = area.x + area.w, x1 = area.x - 1, y0 = area.y + area.h, y1 = area.y - 1;
            for (int y = area.y; y < area.y + area.h; ++y)
                for (int x = area.x; x < area.x + area.w; ++x)
                    if (coverage(x, y) >= 0.5 * most && most > 0) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        y0 = std::min(y0, y);
                        y1 = std::max(y1, y);
                    }
            if (x1 >= x0) reading.ink = {float(x0), float(H - 1 - y1), float(x1 - x0 + 1), float(y1 - y0 + 1)};
            // A label without a rectangle of its own fills its parent's.
            for (const rd::SceneObject* o = labels[k].label->object(); o; o = o->parent())
                if (const rd::LayoutRect* r = o->get<rd::LayoutRect>()) {
                    reading.box = r->screenRect();
                    break;
                }
        }
        if (most < 0.25) {  // clipped away by its scroll list, or next to nothing
            reading.hidden = true;
            out.push_back(reading);
            continue;
        }
        // The glyphs' solid middles: anti-aliased edges are blends of both colours.
        const double solid = 0.75 * most;
        const double blank = 0.02;
        std::vector<std::pair<double, const uint8_t*>> text;
        std::vector<std::pair<double, const uint8_t*>> back;
        int solidPixels = 0;
        for (int y = area.y; y < area.y + area.h; ++y) {
            for (int x = area.x; x < area.x + area.w; ++x) {
                if (coverage(x, y) < solid) continue;
                ++solidPixels;
                if (shows(x, y) < 0.9) continue;
                text.push_back({luminanceOf(onScreen.at(x, y)), onScreen.at(x, y)});
                back.push_back({luminanceOf(behind.at(x, y)), behind.at(x, y)});
            }
        }
        if (text.size() * 2 < size_t(solidPixels)) {  // mostly under something drawn over it
            reading.hidden = true;
            out.push_back(reading);
            continue;
        }
        // Around the glyphs: blank pixels within the ring of any glyph pixel,
        // as they show on the screen.
        for (int y = area.y; y < area.y + area.h; ++y) {
            for (int x = area.x; x < area.x + area.w; ++x) {
                if (coverage(x, y) > blank) continue;
                bool near = false;
                for (int dy = -ring; dy <= ring && !near; ++dy) {
                    for (int dx = -ring; dx <= ring && !near; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        near = float(dx * dx + dy * dy) <= radius * radius && nx >= area.x && ny >= area.y &&
                               nx < area.x + area.w && ny < area.y + area.h && coverage(nx, ny) > blank;
                    }
                }
                if (near && shows(x, y) >= 0.9) back.push_back({luminanceOf(onScreen.at(x, y)), onScreen.at(x, y)});
            }
        }

        auto byLuminance = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::nth_element(text.begin(), text.begin() + text.size() / 2, text.end(), byLuminance);
        const auto [lt, tp] = text[text.size() / 2];
        std::vector<std::pair<double, const uint8_t*>> ratios;
        ratios.reserve(back.size());
        for (const auto& [lb, p] : back) ratios.push_back({ratioOf(lt, lb), p});
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 10, ratios.end(), byLuminance);
        const auto [ratio, bp] = ratios[ratios.size() / 10];
        reading.ratio = ratio;
        reading.textColour = {tp[0], tp[1], tp[2], 255};
        reading.backColour = {bp[0], bp[1], bp[2], 255};
        reading.glyphPixels = int(text.size());
        out.push_back(reading);
    }
    return out;
}

}  // namespace rdtest
