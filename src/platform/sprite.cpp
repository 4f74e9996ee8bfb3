/*
 * Reads and checks the baked atlas index, and gives drawables their sorting layer, their boxes and
 * their place in the systems that run them. AtlasIndex::load turns the JSON into pages and
 * sprites; checkAtlas loads an index of its own and compares it with the page files on disk
 * through pageSize, gathering complaints instead of stopping at the first bad page. Drawables and
 * texture scrolls join the current render or animation system when they become active, and leave
 * through registeredWith_ when switched off or destroyed. A scroll writes its offset into a
 * Material that several renderers may share.
 */
#include "sprite.h"

#include <cmath>

#include "data.h"
#include "engine.h"
#include "internal/animation_system.h"
#include "internal/page_format.h"
#include "internal/render.h"
#include "internal/render_internal.h"

namespace rd {

// ---- Atlas index ----

namespace {

// Sprite sizes in world units and pixel rectangles beyond any atlas page.
constexpr double kMaxSpriteSize = 1000;
constexpr double kMaxPagePixels = 65536;

// A page's file name: a plain name inside atlas/, never a path out of it.
bool plainName(const std::string& name) {
    // The empty test has to come first, since name[0] is read at the end. Refusing a leading dot
    // also refuses "." and "..".
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name[0] != '.';
}

}  // namespace

// Runs once per index: a later call repeats the first result, and after a failure the error text
// is still there to read. Entries parsed before a failure stay in pages and sprites, so callers
// must go by the result, not by what the lists hold.
bool internal::AtlasIndex::load(const std::string& assetsRoot) {
    if (tried) return ok;
    tried = true;
    const std::string file = "atlas/index.json";
    std::string text, why;
    if (!data::readFile(assetsRoot + "/" + file, text, &why)) {
        // A missing file gets its own message because the remedy is to run the build; other read
        // failures pass on the reason given.
        error = why == "no such file" ? "no sprite atlas (" + file + " is missing; the build bakes it)"
                                      : file + ": cannot read it: " + why;
        return false;
    }
    Value root;
    if (!data::parseJson(text, root, why)) {
        error = file + ": " + why;
        return false;
    }
    // Records the error with the JSON path of the offending value and returns false, so that a
    // check can leave load in one statement.
    auto bad = [&](const Value& v, const std::string& what) {
        error = file + ": " + v.path + ": " + what;
        return false;
    };
    auto whole = [](const Value& v, double lo, double hi) {
        return v.isNumber() && v.integral && v.number >= lo && v.number <= hi;
    };
    auto real = [](const Value& v, double lo, double hi) { return v.isNumber() && v.number >= lo && v.number <= hi; };
    if (const Value* ppu = root.member("pixelsPerUnit")) {
        if (!real(*ppu, 1, 4096)) return bad(*ppu, "expected pixels per unit from 1 to 4096");
        pixelsPerUnit = float(ppu->number);
    }
    const Value* pageList = root.member("pages");
    if (!pageList || !pageList->isObject()) return bad(root, "expected \"pages\"");
    for (const auto& [key, list] : pageList->members) {
        // Density keys "1" and "2" become array slots 0 and 1. Other keys are skipped without an
        // error, here and in each sprite's "rect".
        int d = key == "1" ? 0 : key == "2" ? 1 : -1;
        if (d < 0) continue;
        if (!list.isArray()) return bad(list, "expected a list of page files");
        for (const auto& f : list.items) {
            if (!f.isString() || !plainName(f.text)) return bad(f, "expected the name of a file in atlas/");
            pages[d].push_back(f.text);
        }
    }
    const Value* list = root.member("sprites");
    if (!list || !list->isObject()) return bad(root, "expected \"sprites\"");
    for (const auto& [name, v] : list->members) {
        Sprite s;
        s.name = name;
        const Value* page = v.member("page");
        const Value* size = v.member("size");
        const Value* pivot = v.member("pivot");
        const Value* rect = v.member("rect");
        if (!page || !size || !size->isArray() || size->items.size() != 2 || !rect || !rect->isObject())
            return bad(v, "expected page, size and rect");
        // The upper limit only keeps the cast to int in range. Whether the page exists depends on
        // the density, so that is settled for each rectangle below.
        if (!whole(*page, 0, 1e6)) return bad(*page, "expected a page number");
        if (!real(size->items[0], 1e-6, kMaxSpriteSize) || !real(size->items[1], 1e-6, kMaxSpriteSize))
            return bad(*size, "expected a width and a height above 0 and at most 1000 units");
        s.page = int(page->number);
        s.size = {float(size->items[0].number), float(size->items[1].number)};
        // The pivot is optional and defaults to the centre. It may lie well outside the picture,
        // so values beyond 0..1 are accepted.
        if (pivot) {
            if (!pivot->isArray() || pivot->items.size() != 2 || !real(pivot->items[0], -100, 100) ||
                !real(pivot->items[1], -100, 100))
                return bad(*pivot, "expected a pivot [x, y]");
            s.pivot = {float(pivot->items[0].number), float(pivot->items[1].number)};
        }
        if (const Value* own = v.member("ownPage"); own && own->kind == Value::Kind::Bool) s.ownPage = own->boolean;
        for (const auto& [dk, r] : rect->members) {
            int d = dk == "1" ? 0 : dk == "2" ? 1 : -1;
            if (d < 0) continue;
            if (!r.isArray() || r.items.size() != 4) return bad(r, "expected [x, y, w, h]");
            // x and y may be 0 but w and h start at 1. That lets a width of 0 in Sprite::rect mean
            // "not baked at this density", which checkAtlas relies on.
            for (size_t i = 0; i < 4; ++i)
                if (!whole(r.items[i], i < 2 ? 0 : 1, kMaxPagePixels))
                    return bad(r, "expected [x, y, w, h] in whole pixels, w and h above 0");
            s.rect[d] = {int(r.items[0].number), int(r.items[1].number), int(r.items[2].number),
                         int(r.items[3].number)};
            // Needs the page lists filled first, which is why "pages" is read before "sprites".
            // With two pages at this density, page 1 is usable and page 2 is not; the rectangle is
            // kept either way, so checkAtlas can report it.
            s.hasDensity[d] = size_t(s.page) < pages[d].size();
        }
        sprites[name] = s;
    }
    ok = true;
    return true;
}

// Takes the size from the first 24 bytes without decoding the picture. On failure width and height
// are left as they were and why says what went wrong; checkAtlas counts on that by starting them
// at 0.
bool internal::pageSize(const std::string& path, int& width, int& height, std::string& why) {
    // A desktop page starts with its own header (magic, version, width and
    // height, little-endian); a PNG page (the web build's) with the signature,
    // then the header chunk: its length, "IHDR", the width and the height,
    // big-endian.
    std::string head;
    if (!data::readFileHead(path, 24, head, &why)) return false;
    // Joins four bytes into one number in either byte order: 00 00 04 00 read big-endian and 00 04
    // 00 00 read little-endian both give 1024. The cast to unsigned char stops bytes from 0x80 up
    // from being sign-extended over the others.
    auto word = [&](size_t at, bool bigEndian) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<unsigned char>(head[at + i])) << (8 * (bigEndian ? 3 - i : i));
        return v;
    };
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    uint32_t w = 0, h = 0;
    // The file may be shorter than the 24 bytes asked for, so each format checks that its own
    // fields were read before word() indexes them.
    if (head.size() >= 16 && head.compare(0, 4, page::kMagic, 4) == 0) {
        w = word(8, false);
        h = word(12, false);
    } else if (head.size() >= 24 && head.compare(0, 8, kSignature, 8) == 0 && head.compare(12, 4, "IHDR") == 0) {
        w = word(16, true);
        h = word(20, true);
    } else {
        why = "it is neither an atlas page nor a PNG file";
        return false;
    }
    // The upper bound also keeps the conversion to int below within range.
    if (w == 0 || h == 0 || w > kMaxPagePixels || h > kMaxPagePixels) {
        why = "its size is not a picture's";
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

// Appends to errors and does not clear it, so the caller can gather several checks in one list. An
// index that fails to load ends the check, since there is nothing to compare.
void internal::checkAtlas(const std::string& assetsRoot, std::vector<std::string>& errors) {
    const std::string file = "atlas/index.json";
    AtlasIndex atlas;
    if (!atlas.load(assetsRoot)) {
        errors.push_back(atlas.error);
        return;
    }
    // Every page is there and is a picture; every sprite's rectangle lies inside its page.
    // A page named "*.vector" (the web build's) has no file: it is drawn from
    // each of its sprites' SVG art, atlas/svg/<sprite>.svg, as large as they need.
    auto vector = [](const std::string& page) {
        const std::string tail = ".vector";
        return page.size() > tail.size() && page.compare(page.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Runs parallel to atlas.pages: each page adds exactly one entry, even when it can't be read,
    // so a sprite's page number indexes both lists. An unreadable page is entered as 0 x 0.
    std::vector<std::pair<int, int>> sizes[2];
    for (int d = 0; d < 2; ++d)
        for (size_t i = 0; i < atlas.pages[d].size(); ++i) {
            int w = 0, h = 0;
            std::string why;
            const std::string& page = atlas.pages[d][i];
            if (vector(page)) {
                for (const auto& [name, s] : atlas.sprites) {
                    std::string head;
                    // Only sprites on this page with a rectangle at this density need their art;
                    // the rest are looked at under their own page.
                    if (size_t(s.page) != i || s.rect[d].w == 0) continue;
                    const std::string art = "atlas/svg/" + name + ".svg";
                    if (!data::readFileHead(assetsRoot + "/" + art, 256, head, &why)) {
                        errors.push_back(file + ": /pages/" + std::to_string(d + 1) + "/" + std::to_string(i) +
                                         ": cannot draw atlas/" + page + " without " + art + ": " + why);
                    } else if (head.find("<svg") == std::string::npos && head.find("<?xml") == std::string::npos) {
                        errors.push_back(file + ": /pages/" + std::to_string(d + 1) + "/" + std::to_string(i) +
                                         ": cannot draw atlas/" + page + ": " + art + " is not SVG art");
                    }
                }
                // There is no file to measure, so the page is entered at the largest size a page
                // may have.
                sizes[d].emplace_back(int(kMaxPagePixels), int(kMaxPagePixels));
                continue;
            }
            if (!pageSize(assetsRoot + "/atlas/" + page, w, h, why))
                errors.push_back(file + ": /pages/" + std::to_string(d + 1) + "/" + std::to_string(i) +
                                 ": cannot use atlas/" + page + ": " + why);
            sizes[d].emplace_back(w, h);
        }
    for (const auto& [name, s] : atlas.sprites) {
        bool anyDensity = false;
        for (int d = 0; d < 2; ++d) {
            const Sprite::PixelRect& r = s.rect[d];
            if (r.w == 0) continue;  // not baked at this density
            anyDensity = true;
            const std::string at =
                file + ": /sprites/" + data::pointerKey(name) + "/rect/" + std::to_string(d + 1) + ": ";
            // Must come before sizes is indexed. Each density has its own list, so the same page
            // number can be valid at one and not at the other.
            if (size_t(s.page) >= sizes[d].size()) {
                errors.push_back(at + "page " + std::to_string(s.page) + " is not in the list of pages");
                continue;
            }
            auto [w, h] = sizes[d][size_t(s.page)];
            if (w == 0) continue;  // the page itself is reported
            // Touching the edge is allowed: on a page 1024 wide, x 1000 with w 24 ends at 1024 and
            // fits, while w 25 does not. Both terms are at most 65536, so the sum can't overflow
            // an int.
            if (r.x + r.w > w || r.y + r.h > h)
                errors.push_back(at + "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                                 std::to_string(r.w) + ", " + std::to_string(r.h) + "] lies outside its page atlas/" +
                                 atlas.pages[d][size_t(s.page)] + " (" + std::to_string(w) + " x " + std::to_string(h) +
                                 ")");
        }
        // Reached when "rect" has neither a "1" nor a "2" key, which load accepts.
        if (!anyDensity)
            errors.push_back(file + ": /sprites/" + data::pointerKey(name) + "/rect: no rectangle on any page");
    }
}

// ---- Material ----

void Material::setTextureOffset(const std::string& property, Vec2 offset) {
    // The main picture's offset has a field of its own, so mainOffset() can return it without a
    // map lookup.
    if (property == "_MainTex") main_ = offset;
    else others_[property] = offset;
}

// A property that was not set reads as a zero offset, and asking does not add an entry.
Vec2 Material::textureOffset(const std::string& property) const {
    if (property == "_MainTex") return main_;
    auto it = others_.find(property);
    return it == others_.end() ? Vec2{} : it->second;
}

// Without a renderer or a material the scroll stands still and resumes from the same offset later.
// The offset is overwritten, not added to, so of two scrolls on one material and property the last
// to step decides.
void TextureScroll::step(double seconds) {
    SpriteRenderer* r = object() ? object()->get<SpriteRenderer>() : nullptr;
    Material* m = r ? r->sharedMaterial() : nullptr;
    if (!m) return;
    // The position is kept in double and wrapped every step, so small steps aren't lost as it
    // grows. fmod keeps the sign, hence the correction below: 0.99 + 0.02 wraps to 0.01, and 0.01
    // - 0.02 gives -0.01, which becomes 0.99.
    u_ = std::fmod(u_ + double(speed.x) * seconds, 1.0);
    v_ = std::fmod(v_ + double(speed.y) * seconds, 1.0);
    if (u_ < 0) u_ += 1;
    if (v_ < 0) v_ += 1;
    m->setTextureOffset(property, {float(u_), float(v_)});
}

void TextureScroll::onActiveChanged(bool active) {
    if (active) {
        if (AnimationSystem* a = AnimationSystem::current()) a->add(this);
    } else if (registeredWith_) {
        // Leaves the system it was registered with, which need not be the current one by now.
        registeredWith_->remove(this);
    }
}

TextureScroll::~TextureScroll() {
    if (registeredWith_) registeredWith_->remove(this);
}

void TextureScroll::onDestroyed() {
    if (registeredWith_) registeredWith_->remove(this);
}

// ---- Sorting layers and draw modes ----

int sortingLayerIndex(const std::string& name) {
    Engine* e = Engine::current();
    if (!e) return -1;
    const auto& layers = e->project().sortingLayers;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i] == name) return int(i);
    // A project without a list still knows the one default layer.
    if (layers.empty() && name == "Default") return 0;
    return -1;
}

void FieldCodec<SortingLayer>::read(const Value& v, SortingLayer& out, LoadContext& ctx) {
    if (!v.isString()) return ctx.error(v.path, "expected the name of a sorting layer");
    int i = sortingLayerIndex(v.text);
    if (i < 0)
        return ctx.error(v.path, "unknown sorting layer '" + v.text + "' (not in project.json \"sortingLayers\")");
    // Reached only with a known layer; after an error the field keeps its earlier value.
    out = {i, v.text};
}

void FieldCodec<DrawMode>::read(const Value& v, DrawMode& out, LoadContext& ctx) {
    if (v.isString() && v.text == "simple") out = DrawMode::Simple;
    else if (v.isString() && v.text == "tiled") out = DrawMode::Tiled;
    else ctx.error(v.path, "expected \"simple\" or \"tiled\"");
}

// ---- Drawables ----

void WorldDrawable::setSortingLayer(const std::string& name) {
    int i = sortingLayerIndex(name);
    // An unknown name leaves the present layer in place.
    if (i >= 0) sortingLayer = {i, name};
}

void WorldDrawable::onActiveChanged(bool active) {
    if (active) {
        if (RenderSystem* r = RenderSystem::current()) r->add(this);
    } else {
        // An inactive drawable is no longer drawn, so isVisible() must not go on reporting the
        // last frame it was in.
        visible_ = false;
        if (registeredWith_) registeredWith_->remove(this);
    }
}

// Falls back to index 0 when there is no engine or the project lists no "Default". With the layers
// "Back" and "Default" the index is 1.
WorldDrawable::WorldDrawable() {
    int i = sortingLayerIndex("Default");
    sortingLayer = {i < 0 ? 0 : i, "Default"};
}

WorldDrawable::~WorldDrawable() {
    if (registeredWith_) registeredWith_->remove(this);
}

void WorldDrawable::onDestroyed() {
    visible_ = false;
    if (registeredWith_) registeredWith_->remove(this);
}

namespace internal {
// Takes the extremes of all four corners, since rotation or mirroring can make any of them the
// lowest or highest. A 2 x 1 box at the origin turned a quarter counterclockwise gives x -1, y 0,
// width 1, height 2.
Rect worldBox(const Affine& m, const Rect& local) {
    Vec2 c[4] = {m.apply({local.x, local.y}), m.apply({local.right(), local.y}), m.apply({local.x, local.top()}),
                 m.apply({local.right(), local.top()})};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace internal

Rect SpriteRenderer::localBox() const {
    if (!sprite) return {};
    Rect box = sprite->localBox();
    // Only the width grows, and the pivot keeps its share of it: a sprite 2 units wide with pivot
    // 0.5 and 3 tiles covers -3 to 3. A tile count of 0 keeps the sprite's own width.
    if (drawMode == DrawMode::Tiled && tiles > 0) {
        box.w = sprite->size.x * tiles;
        box.x = -sprite->pivot.x * box.w;
    }
    return box;
}

void SpriteRenderer::prepare(const Sprite* s) const {
    if (!s) s = sprite;
    if (RenderSystem* r = RenderSystem::current(); r && s) r->prepare(*this, *s);
}

// The box is axis-aligned in the world, so for a rotated object it is larger than the picture
// itself.
Rect SpriteRenderer::bounds() const {
    if (!sprite || !object()) return {};
    return internal::worldBox(object()->worldMatrix(), localBox());
}

}  // namespace rd
