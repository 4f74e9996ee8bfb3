// The interface's drawing: the blits of images (fitted, covering, partly
// filled, tinted by their button's state), of text labels with their outlines,
// and the clip rectangles of scroll lists, added to the drawing system's frame.
#include "platform/internal/ui_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/ui_node.h"

namespace rd {

namespace {

Color tinted(Color c, Color t) {
    return {uint8_t(c.r * t.r / 255), uint8_t(c.g * t.g / 255), uint8_t(c.b * t.b / 255), uint8_t(c.a * t.a / 255)};
}

// An image that a button shows is greyed while the button cannot be used and
// darkened while it is held.
Color shownColor(const Image& img, const Button* button) {
    Color c = img.color;
    if (button && button->targetImage() == &img) {
        if (!button->interactable) c = tinted(c, button->disabledTint);
        else if (button->isHeld()) c = tinted(c, button->pressedTint);
    }
    return c;
}

// The picture's own shape inside `r`, centred: the largest that fits, or the
// smallest that covers.
Rect fitAspect(const Rect& r, float aspect, bool covering) {
    float w = covering ? std::max(r.w, r.h * aspect) : std::min(r.w, r.h * aspect), h = w / aspect;
    return {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
}

// A partly filled image: the filled share of its place on screen `dst` and the
// same share of its picture `s` (no picture: a plain rectangle, `s` empty).
void cutToFill(const Image& img, float fill, bool snap, SDL_FRect& dst, SDL_Rect& s) {
    if (img.fillMethod == FillMethod::Horizontal) {
        float shown = snap ? std::round(dst.w * fill) : dst.w * fill;
        int sw = img.sprite ? int(std::lround(float(s.w) * shown / std::max(dst.w, 1.f))) : 0;
        if (img.fillFromEnd) {
            dst.x += dst.w - shown;
            s.x += s.w - sw;
        }
        s.w = sw;
        dst.w = shown;
    } else {
        float shown = snap ? std::round(dst.h * fill) : dst.h * fill;
        int sh = img.sprite ? int(std::lround(float(s.h) * shown / std::max(dst.h, 1.f))) : 0;
        if (!img.fillFromEnd) {
            // From the bottom: the lower rows of the picture stay.
            dst.y += dst.h - shown;
            s.y += s.h - sh;
        }
        s.h = sh;
        dst.h = shown;
    }
}

}  // namespace

void UiSystem::drawImage(const Image& img, const internal::UiNode& node, const Rect& pic) {
    const Color c = shownColor(img, node.button);
    const float fill = std::min(std::max(img.fillAmount, 0.f), 1.f);
    if (!(c.a > 0 && fill > 0 && pic.w >= 0.5f && pic.h >= 0.5f)) return;
    internal::Blit b;
    b.clip = node.clipIndex;
    b.color = {c.r, c.g, c.b, c.a};

    // The picture: where it goes inside the rectangle and which part of it shows.
    Rect r = pic;
    internal::Backend::Source src;
    if (const Sprite* sprite = img.sprite) {
        const bool shaped = sprite->size.x > 0 && sprite->size.y > 0;
        const float aspect = shaped ? sprite->size.x / sprite->size.y : 1;
        if (img.preserveAspect && shaped) r = fitAspect(r, aspect, false);
        // A covering picture is taken at the size that covers, then cut to the rectangle.
        const Rect whole = img.cover && !img.preserveAspect && shaped ? fitAspect(r, aspect, true) : r;
        if (!screen_.backend().sprite(*sprite, std::max(1, int(std::lround(whole.w))),
                                      std::max(1, int(std::lround(whole.h))), src, b.color))
            return;
        if (src.tinted) b.color = {255, 255, 255, 255};
        if (whole.w > r.w + 0.5f || whole.h > r.h + 0.5f) {
            SDL_Rect& s = src.rect;
            int w = std::max(1, int(std::lround(float(s.w) * r.w / whole.w)));
            int h = std::max(1, int(std::lround(float(s.h) * r.h / whole.h)));
            s.x += (s.w - w) / 2;
            s.y += (s.h - h) / 2;
            s.w = w;
            s.h = h;
        }
    }

    // Where it lands on screen: whole pixels in software, which then copies
    // pictures made at their size rather than scaling them.
    const bool snap = screen_.backend().software();
    SDL_FRect dst{r.x, float(screen_.height()) - r.top(), r.w, r.h};
    if (snap) {
        dst.x = std::round(dst.x);
        dst.y = std::round(dst.y);
        dst.w = src.exact ? float(src.rect.w) : std::round(dst.w);
        dst.h = src.exact ? float(src.rect.h) : std::round(dst.h);
    }
    SDL_Rect s = src.rect;
    if (fill < 1) cutToFill(img, fill, snap, dst, s);
    b.dst = dst;
    if (!(dst.w > 0 && dst.h > 0)) return;
    if (!img.sprite) {
        screen_.blits().push_back(b);  // a plain filled rectangle
    } else if (s.w > 0 && s.h > 0) {
        const SDL_Rect part{s.x - src.rect.x, s.y - src.rect.y, s.w, s.h};
        internal::Backend::emit(src, part, b, screen_.blits());
    }
}

int UiSystem::fittedSize(TextLabel& t, const Rect& px, int own) {
    TextLabel::Fitted& f = t.fitted_;
    if (f.text == t.text && f.own == own && f.scale == textScale_ && std::fabs(f.boxW - px.w) < 0.5f &&
        std::fabs(f.boxH - px.h) < 0.5f)
        return f.size;
    internal::Backend& backend = screen_.backend();
    int ownW = 0, ownH = 0;
    if (!backend.measure(t.font, t.text, own, ownW, ownH)) return own;
    // The room it has: its box; a label that does not fit it at its own size
    // keeps what it takes, unless it is one that shrinks to fit its width.
    // (A line is taller than its letters: one whose line overhangs its box at
    // its own size keeps that height.)
    const float roomW = t.fit ? px.w : std::max(px.w, float(ownW));
    const float roomH = std::max(px.h, float(ownH));
    int size = std::max(4, int(std::lround(float(own) * textScale_)));
    int w = 0, h = 0;
    for (int tries = 0; tries < 8 && backend.measure(t.font, t.text, size, w, h); ++tries) {
        if (float(w) <= roomW + 0.5f && float(h) <= roomH + 0.5f) break;
        const float k = std::min(roomW / std::max(float(w), 1.f), roomH / std::max(float(h), 1.f));
        const int smaller = std::min(size - 1, int(std::floor(float(size) * k)));
        if (smaller < 4) {
            size = 4;
            break;
        }
        size = smaller;
    }
    if (!t.fit) size = std::max(size, std::min(own, int(std::lround(float(own) * textScale_))));
    f = {t.text, px.w, px.h, textScale_, own, size};
    return size;
}

void UiSystem::drawText(TextLabel& t, const internal::UiNode& node, const Rect& px, float scale) {
    t.drawn_ = {};
    if (t.text.empty() || t.color.a == 0) return;
    const int own = int(std::lround(t.fontSize * scale));
    int size = own;
    if (size >= 2 && (t.fit || textScale_ != 1.f)) size = fittedSize(t, px, size);
    int w = 0, h = 0;
    SDL_Texture* tex = size >= 2 ? screen_.backend().text(t.font, t.text, size, w, h) : nullptr;
    if (!tex) return;
    t.drawnSize_ = size;
    const float left = px.x + (px.w - float(w)) * t.alignment.x;
    const float bottom = px.y + (px.h - float(h)) * t.alignment.y;
    internal::Blit b;
    b.texture = tex;
    b.src = {0, 0, w, h};
    b.dst = {std::round(left), std::round(float(screen_.height()) - bottom - float(h)), float(w), float(h)};
    b.color = {t.color.r, t.color.g, t.color.b, t.color.a};
    b.clip = node.clipIndex;
    t.drawn_ = {std::round(left), std::round(bottom), float(w), float(h)};
    // The outline grows and shrinks with the letters.
    const float grown = own > 0 ? float(size) / float(own) : 1.f;
    const int edge = t.outline > 0 ? std::max(1, int(std::lround(t.outline * scale * grown))) : 0;
    int ow = 0, oh = 0;
    if (SDL_Texture* rim =
            edge > 0 && t.outlineColor.a > 0 ? screen_.backend().text(t.font, t.text, size, ow, oh, edge) : nullptr) {
        // Under the text, as much larger on each side; it fades with the text.
        internal::Blit o = b;
        o.texture = rim;
        o.src = {0, 0, ow, oh};
        o.dst = {b.dst.x - float((ow - w) / 2), b.dst.y - float((oh - h) / 2), float(ow), float(oh)};
        const Color& c = t.outlineColor;
        o.color = {c.r, c.g, c.b, uint8_t(int(c.a) * int(t.color.a) / 255)};
        screen_.blits().push_back(o);
    }
    screen_.blits().push_back(b);
}

int UiSystem::addClip(const Rect& c) {
    const float screenH = float(screen_.height());
    int x0 = int(std::floor(c.x)), x1 = int(std::ceil(c.right()));
    int y0 = int(std::floor(screenH - c.top())), y1 = int(std::ceil(screenH - c.y));
    screen_.clips().push_back({x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
    return int(screen_.clips().size()) - 1;
}

}  // namespace rd
