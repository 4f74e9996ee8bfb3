// PNG reading and writing for the baker through SDL2_image, always in one
// byte order (R, G, B, A) so the packer can copy rows without caring how a
// file was stored, and the writing of the game's banded zstd pages.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

namespace rundown::atlas {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Loads a PNG as RGBA32; returns null with a reason on failure.
Surface loadRgba(const std::filesystem::path& file, std::string& reason);

// A fresh, fully transparent RGBA32 surface.
Surface makeRgba(int width, int height);

bool hasVisiblePixel(const SDL_Surface& rgba);

// Writes next to `file` first and renames, so a crash never leaves half a page.
bool savePng(const SDL_Surface& rgba, const std::filesystem::path& file, std::string& reason);

// The same for the game's own page format (src/platform/internal/page_format.h).
bool savePixelPage(const SDL_Surface& rgba, const std::filesystem::path& file, std::string& reason);

}  // namespace rundown::atlas
