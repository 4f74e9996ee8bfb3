// Sprites baked into atlas pages at build time, the sprite renderer that draws
// one on a scene object, sorting layers, and materials whose named texture
// offsets scroll every renderer that shares them. Sprite renderers are drawn by
// the drawing system; texture scrolls are turned by the animation system.
#pragma once

#include <map>
#include <string>

#include "assets.h"
#include "math.h"
#include "object.h"
#include "registry.h"

namespace rd {

class AnimationSystem;
class RenderSystem;

// One picture of the atlas index (atlas/index.json), by name such as "player/boy_run_0".
struct Sprite {
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;  // from the page's top-left
    };
    std::string name;
    Vec2 size;          // world units
    Vec2 pivot{0.5f, 0.5f};  // from the bottom-left, 0..1
    int page = 0;
    bool ownPage = false;
    PixelRect rect[2];  // density 1 (72 px per unit) and 2 (144)
    bool hasDensity[2] = {false, false};

    // The sprite's box around its pivot, in its own units.
    Rect localBox() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }
};
template <>
struct AssetKind<Sprite> {
    static constexpr const char* name = "sprite";
};

// Shared drawing state, by name: every renderer naming the same material sees
// the same texture offsets. Any name makes a material the first time it is used.
class Material {
public:
    explicit Material(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // Offsets are in turns of the texture (0..1 wraps once); "_MainTex" is the picture.
    void setTextureOffset(const std::string& property, Vec2 offset);
    Vec2 textureOffset(const std::string& property) const;
    Vec2 mainOffset() const { return main_; }

private:
    std::string name_;
    Vec2 main_;
    std::map<std::string, Vec2> others_;
};
template <>
struct AssetKind<Material> {
    static constexpr const char* name = "material";
};

// A sorting layer by its name in project.json "sortingLayers"; drawn in list order.
struct SortingLayer {
    int index = 0;
    std::string name;
};
template <>
struct FieldCodec<SortingLayer> {
    static const char* name() { return "sorting layer"; }
    static void read(const Value& v, SortingLayer& out, LoadContext& ctx);
};
// The index of a sorting layer of the live project, or -1.
int sortingLayerIndex(const std::string& name);

enum class DrawMode { Simple, Tiled };
template <>
struct FieldCodec<DrawMode> {
    static const char* name() { return "draw mode"; }
    static void read(const Value& v, DrawMode& out, LoadContext& ctx);
};

// Something drawn in the world in sorting order: sprites, particles, world text and world canvases.
class WorldDrawable : public Component {
public:
    WorldDrawable();
    ~WorldDrawable() override;
    SortingLayer sortingLayer;  // "Default" unless data or code says otherwise
    int sortingOrder = 0;
    void setSortingLayer(const std::string& name);
    // Drawn by a camera in the last frame (also counted without a window).
    bool isVisible() const { return visible_; }

protected:
    friend class RenderSystem;
    void onActiveChanged(bool active) override;
    void onDestroyed() override;
    bool visible_ = false;
    RenderSystem* registeredWith_ = nullptr;
    size_t slot_ = 0;
};

class SpriteRenderer : public WorldDrawable {
public:
    const Sprite* sprite = nullptr;
    Color color;
    bool flipX = false, flipY = false;
    // Tiled repeats the picture along x when the object is stretched wider
    // than the sprite (ground pieces of scale 2 to 4) instead of stretching it.
    DrawMode drawMode = DrawMode::Simple;
    // Tiled only: copies of the picture side by side at an x scale of 1, so a
    // long ground piece can be built from a short tile.
    float tiles = 1;
    // Enough for the longest ground piece; the data check refuses more, since
    // every copy is drawn on its own.
    static constexpr float kMaxTiles = 64;
    const Material* material = nullptr;
    // A picture shown now and then for a moment (the injury flash), large and
    // not worth holding ready all the while: the frame it first comes in is
    // drawn without it, and it shows from the frame its picture is made.
    bool showWhenReady = false;

    void setSprite(const Sprite* s) { sprite = s; }
    // The material shared with every renderer of the same name; nullptr when none is set.
    Material* sharedMaterial() const { return const_cast<Material*>(material); }
    // The world box the picture covers (empty without a sprite).
    Rect bounds() const;
    // The box the picture covers in the object's own space (tiles included).
    Rect localBox() const;
    // Makes ready, off the frame, the picture this renderer would draw with
    // `s` (its own sprite when none is given) at its present size, also while
    // it is hidden, so that art coming next (the next theme) shows whole on
    // its first frame without that frame waiting. A prepared picture is kept
    // like a drawn one: call it on each frame it should stay ready.
    void prepare(const Sprite* s = nullptr) const;

    static void describe(Describe<SpriteRenderer>& d) {
        d.field("sprite", &SpriteRenderer::sprite)
            .field("color", &SpriteRenderer::color)
            .field("flipX", &SpriteRenderer::flipX)
            .field("flipY", &SpriteRenderer::flipY)
            .field("drawMode", &SpriteRenderer::drawMode)
            .field("tiles", &SpriteRenderer::tiles,
                   [](float t) {
                       return t >= 0 && t <= kMaxTiles ? std::string()
                                                        : "expected a tile count from 0 to 64 (each copy is drawn "
                                                          "on its own: more would stall every frame)";
                   })
            .field("material", &SpriteRenderer::material)
            .field("showWhenReady", &SpriteRenderer::showWhenReady)
            .field("sortingLayer", &SpriteRenderer::sortingLayer)
            .field("sortingOrder", &SpriteRenderer::sortingOrder);
    }
};

// Turns the texture offset of the renderer's shared material at a steady
// speed (turns per second), on scaled time: a drifting backdrop in data alone.
class TextureScroll : public Component {
public:
    ~TextureScroll() override;
    Vec2 speed{0.05f, 0};
    std::string property = "_MainTex";
    bool unscaledTime = false;

    static void describe(Describe<TextureScroll>& d) {
        d.field("speed", &TextureScroll::speed)
            .field("property", &TextureScroll::property)
            .field("unscaledTime", &TextureScroll::unscaledTime);
    }
    // One step of the animation phase (the animation system calls it).
    void step(double seconds);

protected:
    void onActiveChanged(bool active) override;
    void onDestroyed() override;

private:
    friend class AnimationSystem;
    double u_ = 0, v_ = 0;
    AnimationSystem* registeredWith_ = nullptr;
    size_t slot_ = 0;
};

}  // namespace rd
