// What both page work backends share: the task's surfaces freed with it, and a
// page decoded whole into a surface, from which jobs copy their rectangles.
#include <cstring>

#include "platform/internal/page_work.h"

namespace rd::internal {

PageTask::~PageTask() {
    for (SDL_Surface* s : surfaces)
        if (s) SDL_FreeSurface(s);
}

SurfacePage::~SurfacePage() { SDL_FreeSurface(s_); }

SDL_Surface* SurfacePage::read(const SDL_Rect& from, std::string& error) {
    const SDL_Rect& r = from;
    if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > s_->w || r.y + r.h > s_->h) {
        error = "a sprite reaches outside its page";
        return nullptr;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    for (int y = 0; y < r.h; ++y)
        std::memcpy(static_cast<char*>(out->pixels) + size_t(y) * size_t(out->pitch),
                    static_cast<const char*>(s_->pixels) + size_t(r.y + y) * size_t(s_->pitch) + size_t(r.x) * 4,
                    size_t(r.w) * 4);
    return out;
}

}  // namespace rd::internal
