/*
 * Moves pictures between PNG files and SDL surfaces whose pixels are four bytes each in R, G, B, A
 * order. Failures come back as a null surface or false, with the library's message in reason where
 * the function takes one.
 */
#include "png_io.hpp"

#include <SDL_image.h>

#include <cstdint>
#include <system_error>

namespace rundown::atlas {

Surface loadRgba(const std::filesystem::path& file, std::string& reason) {
    Surface loaded(IMG_Load(file.string().c_str()));
    if (!loaded) {
        reason = std::string("cannot load PNG: ") + IMG_GetError();
        return nullptr;
    }
    // A surface already in the right format is handed on without a second copy.
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) return loaded;
    Surface converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!converted) reason = std::string("cannot convert PNG to RGBA: ") + SDL_GetError();
    return converted;
}

Surface makeRgba(int width, int height) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    // Clears by pitch, not width * 4, because SDL may pad each row.
    if (s) SDL_memset(s->pixels, 0, std::size_t(s->pitch) * std::size_t(height));
    return s;
}

bool hasVisiblePixel(const SDL_Surface& rgba) {
    for (int y = 0; y < rgba.h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba.pixels) + std::size_t(y) * rgba.pitch;
        for (int x = 0; x < rgba.w; ++x) {
            // Alpha is the fourth byte of each pixel; this holds only for RGBA32 surfaces.
            if (row[x * 4 + 3] != 0) return true;
        }
    }
    return false;
}

bool savePng(const SDL_Surface& rgba, const std::filesystem::path& file, std::string& reason) {
    std::filesystem::path temporary = file;
    temporary += ".part";
    // SDL_image takes a non-const pointer, hence the cast.
    if (IMG_SavePNG(const_cast<SDL_Surface*>(&rgba), temporary.string().c_str()) != 0) {
        reason = std::string("cannot write PNG: ") + IMG_GetError();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        reason = "cannot rename " + temporary.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace rundown::atlas
