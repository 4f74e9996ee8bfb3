#include "sprite.h"

#include <cmath>

#include "data.h"
#include "engine.h"
#include "internal/animation_system.h"
#include "internal/render.h"
#include "internal/render_internal.h"

namespace rd {

// ---- Atlas index ----

bool internal::AtlasIndex::load(const std::string& assetsRoot) {
    if (tried) return ok;
    tried = true;
    const std::string file = "atlas/index.json";
    std::string text;
    if (!data::readFile(assetsRoot + "/" + file, text)) {
        error = "no sprite atlas (" + file + " is missing; the build bakes it)";
        return false;
    }
    Value root;
    std::string why;
    if (!data::parseJson(text, root, why)) {
        error = file + ": " + why;
        return false;
    }
    auto bad = [&](const Value& v, const std::string& what) {
        error = file + ": " + v.path + ": " + what;
        return false;
    };
    if (const Value* ppu = root.member("pixelsPerUnit"); ppu && ppu->isNumber() && ppu->number > 0)
        pixelsPerUnit = float(ppu->number);
    const Value* pageList = root.member("pages");
    if (!pageList || !pageList->isObject()) return bad(root, "expected \"pages\"");
    for (const auto& [key, list] : pageList->members) {
        int d = key == "1" ? 0 : key == "2" ? 1 : -1;
        if (d < 0) continue;
        if (!list.isArray()) return bad(list, "expected a list of page files");
        for (const auto& f : list.items) {
            if (!f.isString()) return bad(f, "expected a file name");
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
        if (!page || !page->isNumber() || !size || !size->isArray() || size->items.size() != 2 || !rect ||
            !rect->isObject())
            return bad(v, "expected page, size and rect");
        s.page = int(page->number);
        s.size = {float(size->items[0].number), float(size->items[1].number)};
        if (pivot && pivot->isArray() && pivot->items.size() == 2)
            s.pivot = {float(pivot->items[0].number), float(pivot->items[1].number)};
        if (const Value* own = v.member("ownPage"); own && own->kind == Value::Kind::Bool) s.ownPage = own->boolean;
        for (const auto& [dk, r] : rect->members) {
            int d = dk == "1" ? 0 : dk == "2" ? 1 : -1;
            if (d < 0) continue;
            if (!r.isArray() || r.items.size() != 4) return bad(r, "expected [x, y, w, h]");
            s.rect[d] = {int(r.items[0].number), int(r.items[1].number), int(r.items[2].number),
                         int(r.items[3].number)};
            s.hasDensity[d] = s.page >= 0 && size_t(s.page) < pages[d].size();
        }
        sprites[name] = s;
    }
    ok = true;
    return true;
}

// ---- Material ----

void Material::setTextureOffset(const std::string& property, Vec2 offset) {
    if (property == "_MainTex") main_ = offset;
    else others_[property] = offset;
}

Vec2 Material::textureOffset(const std::string& property) const {
    if (property == "_MainTex") return main_;
    auto it = others_.find(property);
    return it == others_.end() ? Vec2{} : it->second;
}

void TextureScroll::step(double seconds) {
    SpriteRenderer* r = object() ? object()->get<SpriteRenderer>() : nullptr;
    Material* m = r ? r->sharedMaterial() : nullptr;
    if (!m) return;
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
    if (i < 0) return ctx.error(v.path, "unknown sorting layer '" + v.text + "' (not in project.json \"sortingLayers\")");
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
    if (i >= 0) sortingLayer = {i, name};
}

void WorldDrawable::onActiveChanged(bool active) {
    if (active) {
        if (RenderSystem* r = RenderSystem::current()) r->add(this);
    } else {
        visible_ = false;
        if (registeredWith_) registeredWith_->remove(this);
    }
}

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
    if (drawMode == DrawMode::Tiled && tiles > 0) {
        box.w = sprite->size.x * tiles;
        box.x = -sprite->pivot.x * box.w;
    }
    return box;
}

Rect SpriteRenderer::bounds() const {
    if (!sprite || !object()) return {};
    return internal::worldBox(object()->worldMatrix(), localBox());
}

}  // namespace rd
