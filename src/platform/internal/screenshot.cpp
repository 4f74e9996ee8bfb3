// Pictures of the screen: the last frame as a PNG, read back from the window,
// or drawn with the software renderer on a surface when there is none.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"

namespace rd {

bool RenderSystem::useOffscreenTarget() {
    if (offscreenRenderer_) return true;
    offscreen_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGB888);
    if (!offscreen_) return false;
    offscreenRenderer_ = SDL_CreateSoftwareRenderer(offscreen_);
    if (!offscreenRenderer_) {
        SDL_FreeSurface(offscreen_);
        offscreen_ = nullptr;
        return false;
    }
    backend_->attach(offscreenRenderer_, true);
    backend_->setUnlimited(true);
    return true;
}

SDL_Surface* RenderSystem::renderToSurface() {
    if (offscreenRenderer_) {
        drawFrame(false);
        return SDL_DuplicateSurface(offscreen_);
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGB888);
    if (!s) return nullptr;
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
    if (!r) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    offscreenRenderer_ = r;
    std::unique_ptr<internal::Window> window = std::move(window_);  // draw here, not into the window
    backend_->setUnlimited(true);
    drawFrame(false);
    backend_->setUnlimited(false);
    backend_->detach();
    window_ = std::move(window);
    if (window_) backend_->attach(window_->renderer, window_->software);
    offscreenRenderer_ = nullptr;
    SDL_DestroyRenderer(r);
    return s;
}

bool RenderSystem::writeScreenshot(const std::string& path, std::string& error) {
    SDL_Surface* shot = nullptr;
    if (window_ && window_->renderer) {
        // Draw the last frame again without showing it, and read it back.
        backend_->setUnlimited(true);
        drawFrame(false);
        backend_->setUnlimited(false);
        shot = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGB888);
        if (shot &&
            SDL_RenderReadPixels(window_->renderer, nullptr, SDL_PIXELFORMAT_RGB888, shot->pixels, shot->pitch) != 0) {
            SDL_FreeSurface(shot);
            shot = nullptr;
        }
    } else {
        shot = renderToSurface();
    }
    if (!shot) {
        error = std::string("cannot draw the screenshot: ") + SDL_GetError();
        return false;
    }
    int rc = IMG_SavePNG(shot, path.c_str());
    SDL_FreeSurface(shot);
    if (rc != 0) {
        error = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace rd
