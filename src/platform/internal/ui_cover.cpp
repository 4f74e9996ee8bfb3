// The upright screen's cover: read from project.json, it hides everything
// while the screen stands taller than wide, holds the world's time and
// swallows the input until the phone is turned, and draws the picture and the
// words that ask for it.
#include "platform/internal/ui_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/log.h"

namespace rd {

// project.json "presentation": { "portraitCover": { "sprite": "...", "color": ..., "text": "..." } }.
const UiSystem::Cover& UiSystem::cover() {
    if (cover_.read) return cover_;
    cover_.read = true;
    const Value* sec = engine_.project().section("presentation");
    const Value* v = sec && sec->isObject() ? sec->member("portraitCover") : nullptr;
    if (!v || v->isNull()) return cover_;
    LoadContext ctx(engine_.registry(), &engine_.assets());
    ctx.file = "project.json";
    if (!v->isObject()) {
        ctx.error(v->path, "expected { \"sprite\": name, \"color\": colour, \"text\": words }");
    } else {
        for (const auto& [k, m] : v->members) {
            if (k == "sprite") FieldCodec<const Sprite*>::read(m, cover_.sprite, ctx);
            else if (k == "color") FieldCodec<Color>::read(m, cover_.color, ctx);
            else if (k == "text") FieldCodec<std::string>::read(m, cover_.text, ctx);
            else ctx.error(m.path, "unknown key '" + k + "' of the portrait cover (sprite, color, text)");
        }
        if (!cover_.sprite && ctx.ok()) ctx.error(v->path, "the portrait cover needs a \"sprite\"");
    }
    cover_.errors = ctx.errors();
    for (const auto& e : cover_.errors) Log::line(e);
    cover_.on = true;
    return cover_;
}

void UiSystem::checkData(std::vector<std::string>& errors) {
    for (const auto& e : cover().errors) errors.push_back(e);
}

void UiSystem::updateCover() {
    const bool upright = cover().on && screen_.height() > screen_.width();
    if (upright == covered_) return;
    covered_ = upright;
    // The world waits for the phone to turn; whatever the game set meanwhile
    // (its own pause) holds once it does.
    engine_.holdTime(upright);
    if (upright) releaseAll();
    layoutFresh_ = false;
}

void UiSystem::drawCover() {
    const float w = float(screen_.width()), h = float(screen_.height());
    internal::Blit back;
    back.dst = {0, 0, w, h};
    back.color = {cover_.color.r, cover_.color.g, cover_.color.b, cover_.color.a};
    screen_.blits().push_back(back);
    // The picture across most of the width, a little above the middle; the words under it.
    float pw = 0, ph = 0;
    if (const Sprite* s = cover_.sprite; s && s->size.x > 0 && s->size.y > 0) {
        pw = std::min(w * 0.62f, h * 0.45f * s->size.x / s->size.y);
        ph = pw * s->size.y / s->size.x;
        internal::Backend::Source src;
        if (screen_.backend().sprite(*s, std::max(1, int(std::lround(pw))), std::max(1, int(std::lround(ph))), src)) {
            internal::Blit b;
            float bw = src.exact ? float(src.rect.w) : pw, bh = src.exact ? float(src.rect.h) : ph;
            b.dst = {std::round((w - bw) * 0.5f), std::round(h * 0.42f - bh * 0.5f), bw, bh};
            // In software a picture this large may come in runs of tiles, drawn through emit().
            internal::Backend::emit(src, {0, 0, src.rect.w, src.rect.h}, b, screen_.blits());
        }
    }
    if (!cover_.text.empty()) {
        int size = std::max(2, int(std::lround(std::min(w, h) * 0.07f))), tw = 0, th = 0;
        if (SDL_Texture* tex = screen_.backend().text(nullptr, cover_.text, size, tw, th)) {
            internal::Blit b;
            b.texture = tex;
            b.src = {0, 0, tw, th};
            b.dst = {std::round((w - float(tw)) * 0.5f), std::round(h * 0.42f + ph * 0.5f + float(size) * 0.6f),
                     float(tw), float(th)};
            screen_.blits().push_back(b);
        }
    }
}

}  // namespace rd
