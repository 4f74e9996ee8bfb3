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
    int clip = -1;        // index into the frame's clip rectangles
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
// The width and height in an atlas page's header (a desktop page or a PNG), read without decoding it.
bool pageSize(const std::string& path, int& width, int& height, std::string& why);
// Whether a file is a TrueType or OpenType font, from its first bytes.
bool checkFontFile(const std::string& path, std::string& why);

// A sprite's picture made ready for the software renderer at one size.
// Solid pictures use the screen's own format, so they are copied row by row;
// large ones that are partly see-through are cut into runs of tiles (a run is
// a stretch of one tile row whose tiles are all solid or all see-through):
// clear runs are neither kept nor drawn, solid ones are copied and only the
// rest is blended.
struct PreparedPicture {
    static constexpr int kTile = 32;
    // Smaller pictures stay whole unless they hold this many solid pixels.
    static constexpr int64_t kCutArea = 256 * 256;
    static constexpr int64_t kCutSolid = 4 * kTile * kTile;
    // Room the sheets of a cut picture may leave unused, at least (1 MiB).
    static constexpr int64_t kUnusedArea = 512 * 512;
    struct Run {
        SDL_Rect at{};       // in the picture
        bool solid = false;  // on the solid sheet, else on the see-through one
        SDL_Point sheet{};   // where on its sheet
    };
    // All ARGB8888; the solid ones are uploaded as RGB888, the screen's format.
    SDL_Surface* whole = nullptr;  // the picture in one piece, or nullptr when cut
    bool opaque = false;           // `whole` is solid
    SDL_Surface* solid = nullptr;  // the solid runs
    SDL_Surface* mixed = nullptr;  // the see-through runs
    std::vector<Run> runs;
};
// Takes `argb` (ARGB8888, freed or kept in the result); `mayCut` allows runs.
PreparedPicture preparePicture(SDL_Surface* argb, bool mayCut);

class PageWork;
struct PageTask;

// Textures for sprites and texts on the current renderer, made from the atlas
// pages by the page work as they are first drawn, and let go once they have not
// been drawn for a while. In software the sprites are drawn at the size they
// cover on screen: each gets a picture of its own at that size (taken from the
// page of the density that holds it at that size, or resampled from the
// nearest larger one), and no page is kept. An accelerated renderer draws
// from whole pages of the one density that fits the screen.
class Backend {
public:
    Backend(AssetLibrary& assets, AtlasIndex& atlas);
    ~Backend();
    void attach(SDL_Renderer* r, bool software);
    void detach();
    SDL_Renderer* renderer() const { return renderer_; }
    bool software() const { return software_; }
    void setScreen(int w, int h);
    // Screenshots and benchmarks wait for whatever a frame needs however long it takes.
    void setUnlimited(bool on) { unlimited_ = on; }

    struct Cut;
    struct Source {
        SDL_Texture* texture = nullptr;
        SDL_Rect rect{};
        bool exact = false;  // rect is w by h: draw it without scaling
        bool opaque = false;
        const Cut* cut = nullptr;  // a picture in runs: draw it through emit()
        bool tinted = false;       // the colour asked for is in the pixels: draw it untinted
        // A picture made for a part of itself holds the rectangle `rect`'s
        // size at `origin` of the whole picture, which is `whole` large.
        SDL_Point origin{};
        SDL_Point whole{};
    };
    // False when the sprite cannot be drawn this frame (its picture is being made).
    // `color` is the tint it is drawn with. With `part` (the software renderer's
    // pictures), only that part of the picture drawn w by h is made, in the
    // whole picture's pixels (the part of a large picture the screen shows).
    // With `wait` false the frame is not held up for a picture not made yet
    // (pictures of the screen always wait).
    bool sprite(const Sprite& s, int w, int h, Source& out, SDL_Color color = {255, 255, 255, 255},
                const SDL_Rect* part = nullptr, bool wait = true);
    // The size of the picture sprite() draws `s` with at w by h: the size of
    // its page's copy when that is within a pixel of it.
    void pictureSize(const Sprite& s, int w, int h, int& pictureW, int& pictureH) const;
    // Appends the blits that draw the part `part` (in src.rect's pixels, from
    // its top-left) of a source at `proto.dst`, with proto's other settings.
    static void emit(const Source& src, const SDL_Rect& part, const Blit& proto, std::vector<Blit>& out);
    // Makes the picture of a sprite drawn at w by h (or its part) in the background, before it is first drawn.
    void prefetch(const Sprite& s, int w, int h, SDL_Color color = {255, 255, 255, 255},
                  const SDL_Rect* part = nullptr);
    // White text (tinted when drawn), cached until the text, font or size changes.
    // With `outline` > 0: the glyphs grown by that many pixels on every side,
    // the edge drawn under the text, its picture as much larger on each side.
    SDL_Texture* text(const Font* font, const std::string& text, int px, int& w, int& h, int outline = 0);
    // The size in pixels a text would be drawn at, without drawing it; false without a font.
    bool measure(const Font* font, const std::string& text, int px, int& w, int& h);

    // This frame asked for pictures that are not made yet.
    bool missing() const { return !missing_.empty(); }
    // Waits for them (up to `seconds`, or without limit when unlimited); true
    // once all are done, when the frame can be laid out again with them.
    bool settle(double seconds);
    void endFrame();
    // A new scene: what it does not draw in its first frame is let go then,
    // before its own pictures are made.
    void sceneChanged() { sceneStart_ = frame_; }
    // The frame's draw list is made: pictures asked for are marked as used.
    void laidOut();
    // Bytes of pixels held in textures (sprites and pages), for tests and benchmarks.
    int64_t heldBytes() const;
    // Whether a picture of the sprite is made, at any size (tests).
    bool holds(const Sprite& s) const;

private:
    struct Picture;
    struct Page {
        std::shared_ptr<PageTask> task;
        SDL_Texture* texture = nullptr;
        int64_t lastUsed = 0;
        int64_t bytes = 0;
        bool failed = false;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        int64_t lastUsed = 0;
    };
    // A picture: straight from the page of `density` (exact) or at w by h,
    // with a tint (0: none), whole or a part of it (w 0: whole).
    struct PictureKey {
        const Sprite* sprite = nullptr;
        int a = 0, b = 0;  // exact: -1 - density and 0; else w and h
        uint32_t tint = 0;
        SDL_Rect part{};
        bool operator<(const PictureKey& o) const {
            return std::tie(sprite, a, b, tint, part.x, part.y, part.w, part.h) <
                   std::tie(o.sprite, o.a, o.b, o.tint, o.part.x, o.part.y, o.part.w, o.part.h);
        }
    };
    // Which page a picture of `s` drawn at w by h comes from, and whether it is that page's own copy.
    bool choose(const Sprite& s, int w, int h, int& density, bool& exact) const;
    struct TintSeen {
        int64_t frame = -1;
        int frames = 0;
    };
    // The page, once it is made (asking starts its making).
    Page* page(int density, int index);
    // The frame waits for the page being made.
    void waitFor(int density, int index);
    // `wait`: the frame waits for it when it is not made yet.
    Picture* picture(const Sprite& s, int density, int w, int h, bool exact, uint32_t tint, bool wait,
                     const SDL_Rect* part = nullptr);
    void forget(const PictureKey& key);
    // Lets go of the large pictures not drawn in the last frames.
    void letLargeIdleGo();
    bool finish(Picture& p);
    bool finish(Page& p);
    _TTF_Font* font(const Font* f, int px, int outline);
    void releaseTextures();

    AssetLibrary& assets_;
    AtlasIndex& atlas_;
    std::unique_ptr<PageWork> work_;
    SDL_Renderer* renderer_ = nullptr;
    bool software_ = false;
    bool unlimited_ = false;
    int density_ = 1;
    float ppu_ = 72;
    int64_t frame_ = 0;
    int64_t sceneStart_ = -1;
    std::map<std::pair<int, int>, Page> pages_;
    std::map<PictureKey, std::unique_ptr<Picture>> pictures_;
    std::map<const Sprite*, int> variantCount_, tintCount_;
    std::map<PictureKey, TintSeen> tintSeen_;
    std::vector<std::shared_ptr<PageTask>> missing_;
    std::vector<Picture*> waiting_;  // beside missing_: the picture each task makes (nullptr: a page)
    std::map<std::tuple<std::string, std::string, int, int>, TextEntry> texts_;
    std::map<std::tuple<std::string, int, int>, _TTF_Font*> fonts_;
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
    // The window and its renderer are made: what making them queued goes.
    bool opened();
    bool videoStarted_ = false;
    // The window's size out of full screen, and whether leaving it sets it again.
    int windowedW_ = 0, windowedH_ = 0;
    bool restoreSize_ = true;
};

// The world box around a local box carried by a transform.
Rect worldBox(const Affine& m, const Rect& local);

// Area-filtered resampling of an ARGB8888 region into a new surface of w by h;
// with `window`, only that part of the w by h picture, in a surface of its size.
// `firstRow`: `src` holds the region's rows from that one on (a band's share of them).
SDL_Surface* resample(SDL_Surface* src, const SDL_Rect& region, int w, int h, const SDL_Rect* window = nullptr,
                      int firstRow = 0);
// How many of the `inH` source rows (from the top) the rows above `outBottom`
// of a picture resampled to `outH` rows draw on: what a band of it must have read.
int rowsDrawnOn(int outBottom, int inH, int outH);

}  // namespace internal
}  // namespace rd
