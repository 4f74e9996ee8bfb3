/*
 * Moves pictures between disk and SDL surfaces: PNGs in and out as RGBA32, and finished pages out
 * in the game's banded format. Both writers fill a ".part" file beside the target and then share
 * moveIntoPlace, so the target name only ever changes by a rename. Functions that can fail on a
 * file or a conversion return null or false and put the cause in `reason`, which is left alone on
 * success.
 */
#include "png_io.hpp"

#include <SDL_image.h>
#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/internal/page_format.h"

namespace rundown::atlas {

Surface loadRgba(const std::filesystem::path& file, std::string& reason) {
    Surface loaded(IMG_Load(file.string().c_str()));
    if (!loaded) {
        reason = std::string("cannot load PNG: ") + IMG_GetError();
        return nullptr;
    }
    // Most of the work is skipped when the file already decodes to the wanted order. Otherwise the
    // converted copy is returned and `loaded` frees the first surface on leaving.
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) return loaded;
    Surface converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!converted) reason = std::string("cannot convert PNG to RGBA: ") + SDL_GetError();
    return converted;
}

Surface makeRgba(int width, int height) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    // Clears pitch * height bytes, not width * 4 * height, because a row may be longer than its
    // pixels. A failed allocation is passed on as null.
    if (s) SDL_memset(s->pixels, 0, std::size_t(s->pitch) * std::size_t(height));
    return s;
}

bool hasVisiblePixel(const SDL_Surface& rgba) {
    for (int y = 0; y < rgba.h; ++y) {
        // Steps by pitch for the same reason. In RGBA32 the fourth byte of a pixel is alpha on any
        // machine, and the scan stops at the first one that is not 0.
        const auto* row = static_cast<const std::uint8_t*>(rgba.pixels) + std::size_t(y) * rgba.pitch;
        for (int x = 0; x < rgba.w; ++x) {
            if (row[x * 4 + 3] != 0) return true;
        }
    }
    return false;
}

namespace {
// Puts a fully written temporary file in its place, so no reader sees half a file.
bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& file, std::string& reason) {
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        reason = "cannot rename " + temporary.string() + ": " + ec.message();
        return false;
    }
    return true;
}
}  // namespace

bool savePng(const SDL_Surface& rgba, const std::filesystem::path& file, std::string& reason) {
    // "page.png" becomes "page.png.part" in the same folder, which keeps the later rename within
    // one file system.
    std::filesystem::path temporary = file;
    temporary += ".part";
    if (IMG_SavePNG(const_cast<SDL_Surface*>(&rgba), temporary.string().c_str()) != 0) {
        reason = std::string("cannot write PNG: ") + IMG_GetError();
        // The clean-up gets its own error code, so `reason` keeps the write error.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return moveIntoPlace(temporary, file, reason);
}

namespace {

// Level 12 packs flat cartoon art about a fifth smaller than PNG and bakes a
// 2048 px page in a tenth of a second; 19 saves another 7 % at fifteen times the time.
constexpr int kZstdLevel = 12;

// Lowest byte first whatever the host: 0x01020304 is stored as 04 03 02 01.
void putU32(std::vector<char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

}  // namespace

// File layout: a fixed header, a table of bands + 1 offsets, then one zstd frame per band. Each
// band is a complete frame, so it can be unpacked without the ones before it.
bool savePixelPage(const SDL_Surface& rgba, const std::filesystem::path& file, std::string& reason) {
    Surface argb(SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&rgba), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) {
        reason = std::string("cannot convert the page: ") + SDL_GetError();
        return false;
    }
    const std::uint32_t w = std::uint32_t(argb->w), h = std::uint32_t(argb->h);
    // Rounds up: 130 rows in bands of 64 would make 3 bands, the last with 2 rows.
    const std::uint32_t bands = (h + rd::page::kBandRows - 1) / rd::page::kBandRows;
    std::vector<char> head;
    head.insert(head.end(), rd::page::kMagic, rd::page::kMagic + 4);
    putU32(head, rd::page::kVersion);
    putU32(head, w);
    putU32(head, h);
    putU32(head, rd::page::kBandRows);
    putU32(head, bands);
    std::vector<char> body;
    std::vector<std::uint64_t> offsets;
    // Offsets count from the start of the file, so they must allow for the header and the table
    // itself. This holds only while kHeaderBytes equals the 24 bytes put in `head` above: the
    // magic and five numbers.
    const std::uint64_t start = rd::page::kHeaderBytes + 8ull * (bands + 1);
    std::vector<char> rows(std::size_t(w) * 4 * rd::page::kBandRows);
    std::vector<char> frame;
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    for (std::uint32_t b = 0; b < bands; ++b) {
        const std::uint32_t y0 = b * rd::page::kBandRows, n = std::min(rd::page::kBandRows, h - y0);
        // Copies row by row to drop any padding at the end of surface rows; the frame holds
        // exactly w * 4 * n bytes.
        for (std::uint32_t y = 0; y < n; ++y)
            std::memcpy(&rows[std::size_t(y) * w * 4],
                        static_cast<const char*>(argb->pixels) + std::size_t(y0 + y) * std::size_t(argb->pitch),
                        std::size_t(w) * 4);
        // Room for the worst case, so compression cannot run out of space. Only the `size` bytes
        // really used go into the body.
        frame.resize(ZSTD_compressBound(std::size_t(w) * 4 * n));
        std::size_t size =
            ZSTD_compressCCtx(cctx, frame.data(), frame.size(), rows.data(), std::size_t(w) * 4 * n, kZstdLevel);
        if (ZSTD_isError(size)) {
            ZSTD_freeCCtx(cctx);
            reason = std::string("cannot compress the page: ") + ZSTD_getErrorName(size);
            return false;
        }
        offsets.push_back(start + body.size());
        body.insert(body.end(), frame.data(), frame.data() + size);
    }
    ZSTD_freeCCtx(cctx);
    // The extra entry marks the end of the last band, so the length of band b is offset b + 1
    // minus offset b. Frames of 10 and 20 bytes give start, start + 10 and start + 30.
    offsets.push_back(start + body.size());
    for (std::uint64_t o : offsets) {
        putU32(head, std::uint32_t(o & 0xffffffffu));
        putU32(head, std::uint32_t(o >> 32));
    }

    std::filesystem::path temporary = file;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(head.data(), std::streamsize(head.size()));
        out.write(body.data(), std::streamsize(body.size()));
        // Closing flushes the buffer, so a full disk shows up in the test below and not after the
        // rename.
        out.close();
        if (!out) {
            reason = "cannot write " + temporary.string();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    return moveIntoPlace(temporary, file, reason);
}

}  // namespace rundown::atlas
