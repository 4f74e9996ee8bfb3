// Inside the drawing system: the draw list, the atlas index, the texture store
// behind the renderer and the window. Only the presentation sources, their
// tests and the draw benchmark include this.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/sprite.h"

struct _TTF_Font;

namespace rd {

class AssetLibrary;
class Font;
struct AppOptions;

namespace internal {

// One textured (or, without a texture, filled) rectangle in SDL's screen
// coordinates, top-left origin.
struct Blit {
    SDL_Texture* texture = nullptr;
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0;     // clockwise degrees, about `center`
    SDL_FPoint center{};  // relative to dst's corner
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Color color{255, 255, 255, 255};
    int clip = -1;  // index into the frame's clip rectangles
    bool opaque = false;  // every pixel of the texture is solid: copied, not blended, when drawn at full alpha
};

// Plays a draw list on a renderer. Integer rectangles keep the software
// renderer on its copying path (no scaling) when sizes match.
void executeBlits(SDL_Renderer* r, const std::vector<Blit>& blits, const std::vector<SDL_Rect>& clips,
                  bool integerRects);

// atlas/index.json, read once.
struct AtlasIndex {
    bool tried = false;
    bool ok = false;
    std::string error;
    float pixelsPerUnit = 72;
    std::vector<std::string> pages[2];
    std::map<std::string, Sprite> sprites;
    bool load(const std::string& assetsRoot);
};
// For the data check: the index, every page it names (there, and a picture),
// and every sprite's rectangle inside its page.
void checkAtlas(const std::string& assetsRoot, std::vector<std::string>& errors);
// The width and height in a PNG file's header, read without decoding it.
bool pngSize(const std::string& path, int& width, int& height, std::string& why);
// Whether a file is a TrueType or OpenType font, from its first bytes.
bool checkFontFile(const std::string& path, std::string& why);

// Textures for sprites and texts on the current renderer. In software the
// sprites are drawn at the size they were baked for: a sprite is taken
// straight from an atlas page when a page holds it at the size it covers on
// screen, otherwise it is resampled once (area filter, premultiplied alpha)
// into a texture of its own at that size and kept while it is in use.
class Backend {
public:
    Backend(AssetLibrary& assets, AtlasIndex& atlas);
    ~Backend();
    void attach(SDL_Renderer* r, bool software);
    void detach();
    SDL_Renderer* renderer() const { return renderer_; }
    bool software() const { return software_; }
    void setScreen(int w, int h);
    // Screenshots and benchmarks resample whatever they need at once; a live
    // window spreads the work over frames.
    void setUnlimited(bool on) { unlimited_ = on; }

    struct Source {
        SDL_Texture* texture = nullptr;
        SDL_Rect rect{};
        bool exact = false;  // rect is w by h: draw it without scaling
        bool opaque = false;
    };
    bool sprite(const Sprite& s, int w, int h, Source& out);
    // White text (tinted when drawn), cached until the text, font or size changes.
    SDL_Texture* text(const Font* font, const std::string& text, int px, int& w, int& h);
    void endFrame();

private:
    struct Page {
        SDL_Surface* surface = nullptr;
        SDL_Texture* texture = nullptr;
        bool failed = false;
    };
    struct Variant {
        SDL_Texture* texture = nullptr;
        int64_t lastUsed = 0;
        bool opaque = false;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int64_t lastUsed = 0;
    };
    Page* page(int density, int index, bool needSurface);
    // A copy of a large solid sprite on its own texture, so it can be copied without blending.
    bool opaqueCopy(const Sprite& s, int d, Source& out);
    _TTF_Font* font(const Font* f, int px);
    void releaseTextures();

    AssetLibrary& assets_;
    AtlasIndex& atlas_;
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
    bool unlimited_ = false;
    int density_ = 1;
    float ppu_ = 72;
    int64_t frame_ = 0;
    int64_t resampleBudget_ = 0;
    int64_t lastResample_ = 0;
    std::map<std::pair<int, int>, Page> pages_;
    std::map<std::tuple<const Sprite*, int, int>, Variant> variants_;
    std::map<const Sprite*, int> variantCount_;
    std::map<std::pair<int, std::string>, bool> solid_;  // large sprites known to be solid, by density
    std::map<std::tuple<std::string, std::string, int>, TextEntry> texts_;
    std::map<std::pair<std::string, int>, _TTF_Font*> fonts_;
    bool ttfReady_ = false;
    bool warnedText_ = false;
};

class Window {
public:
    ~Window();
    bool open(const AppOptions& options, std::string& error);
    void pixelSize(int& w, int& h) const;
    // The display's pixels per inch as the window's drawable counts them; 0 when unknown.
    float pixelsPerInch() const;
    bool fullscreen() const;
    void setFullscreen(bool on);

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    std::string name;

private:
    bool createRenderer(const std::string& choice, std::string& error);
    bool createWindow(const AppOptions& options, bool forSoftware, std::string& error);
    bool videoStarted_ = false;
};

// The world box around a local box carried by a transform.
Rect worldBox(const Affine& m, const Rect& local);

// Area-filtered resampling of an ARGB8888 region into a new surface of w by h.
SDL_Surface* resample(SDL_Surface* src, const SDL_Rect& region, int w, int h);

}  // namespace internal
}  // namespace rd
