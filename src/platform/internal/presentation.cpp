/*
 * Builds the four presentation systems, hands them to the engine and takes them down again.
 * Installing makes the systems in dependency order under one static owner, links them to each
 * other, then registers loaders that turn asset names into sprites, materials, animation
 * controllers and fonts. The loaders run on later lookups, reading through the render system's
 * atlas or from files under the asset root. Removal works in the opposite direction: the engine
 * lets go of the systems before they are destroyed.
 */
#include "platform/internal/presentation.h"

#include <SDL2/SDL.h>

#include <memory>

#include "platform/animation.h"
#include "platform/app_options.h"
#include "platform/data.h"
#include "platform/engine.h"
#include "platform/internal/animation_system.h"
#include "platform/internal/input_system.h"
#include "platform/internal/render.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/ui_system.h"
#include "platform/particles.h"
#include "platform/sprite.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace rd {

namespace {
// The four systems of the part, made and put away together.
struct Presentation {
    // Declared first, so destroyed last by default: the UI and input systems are constructed from
    // it.
    std::unique_ptr<RenderSystem> render;
    std::unique_ptr<UiSystem> ui;
    std::unique_ptr<InputSystem> input;
    std::unique_ptr<AnimationSystem> animation;
};
// Null while nothing is installed.
std::unique_ptr<Presentation> gOwned;
}  // namespace

// Needs only the registry, so it can run without an engine or the systems.
void registerPresentationTypes(Registry& registry) {
    registry.add<Camera>("Camera");
    registry.add<SpriteRenderer>("SpriteRenderer");
    registry.add<TextureScroll>("TextureScroll");
    registry.add<Animator>("Animator");
    registry.add<ParticleEmitter>("ParticleEmitter");
    registry.add<WorldText>("WorldText");
    registry.add<Canvas>("Canvas");
    registry.add<LayoutRect>("LayoutRect");
    registry.add<Image>("Image");
    registry.add<TextLabel>("TextLabel");
    registry.add<Button>("Button");
    registry.add<FocusScope>("FocusScope");
    registry.add<Panel>("Panel");
    registry.add<ScrollList>("ScrollList");
}

void installPresentation(Engine& engine, const AppOptions& options) {
    // A second install replaces the first rather than adding another set of systems.
    removePresentation(engine);
    gOwned = std::make_unique<Presentation>();
    Presentation& p = *gOwned;
    p.render = std::make_unique<RenderSystem>(engine, options);
    p.ui = std::make_unique<UiSystem>(engine, *p.render);
    p.input = std::make_unique<InputSystem>(engine, *p.render);
    p.animation = std::make_unique<AnimationSystem>(engine);
    // The two refer to each other: the UI takes the renderer in its constructor, so the renderer
    // learns of the UI only here.
    p.render->setUi(p.ui.get());
    // A negative first value means no insets were given. The option's order is left, top, right,
    // bottom, while Insets wants left, right, top, bottom: 10, 20, 30, 40 is passed on as 10, 30,
    // 20, 40.
    if (options.safeArea[0] >= 0)
        p.render->setSafeAreaInsets(
            {options.safeArea[0], options.safeArea[2], options.safeArea[1], options.safeArea[3]});
    if (options.dpi > 0) p.render->setPixelsPerInch(options.dpi);
    p.input->setReceiver(p.ui.get());
    // In the frame's order: input and UI events, animation, drawing.
    engine.addSystem(p.input.get());
    engine.addSystem(p.ui.get());
    engine.addSystem(p.animation.get());
    engine.addSystem(p.render.get());
    // The loaders below outlive this call, so they copy this pointer instead of capturing a local
    // by reference.
    RenderSystem* sys = p.render.get();
    AssetLibrary& assets = engine.assets();

    assets.registerKind<Sprite>(
        [sys, &assets](const std::string& name, std::string& error) -> std::unique_ptr<Sprite> {
            internal::AtlasIndex& atlas = sys->atlas();
            if (!atlas.load(assets.root())) {
                error = atlas.error;
                return nullptr;
            }
            auto it = atlas.sprites.find(name);
            // An unknown name leaves the error text untouched; only an atlas that fails to load
            // sets it.
            if (it == atlas.sprites.end()) return nullptr;
            return std::make_unique<Sprite>(it->second);
        },
        [sys, &assets] {
            std::vector<std::string> names;
            internal::AtlasIndex& atlas = sys->atlas();
            if (atlas.load(assets.root()))
                for (const auto& [n, s] : atlas.sprites) names.push_back(n);
            return names;
        });

    // Any name makes a material; renderers naming the same one share it.
    assets.registerKind<Material>(
        [](const std::string& name, std::string&) { return std::make_unique<Material>(name); });

    // The pages and rectangles behind the sprites, which no sprite lookup reads,
    // and the font every text without one of its own is drawn in.
    engine.setDataCheck("atlas", [&assets](std::vector<std::string>& errors) {
        internal::checkAtlas(assets.root(), errors);
        std::string why;
        if (!assets.find<Font>(kDefaultFont, &why))
            errors.push_back(std::string("fonts/") + kDefaultFont + ": the default font: " + why);
    });

    Registry& registry = engine.registry();
    assets.registerKind<AnimationController>(
        [&assets, &registry](const std::string& name, std::string& error) -> std::unique_ptr<AnimationController> {
            std::string file = "animations/" + name + ".json", text, why;
            if (!data::readFile(assets.path(file), text, &why)) {
                // Depends on the exact text readFile gives for an absent file, as the font loader
                // does with checkFontFile. For "hero" the result is "no file
                // animations/hero.json"; other failures keep their reason after the path.
                error = why == "no such file" ? "no file " + file : file + ": " + why;
                return nullptr;
            }
            std::vector<std::string> errors;
            auto c = parseAnimationController(name, text, registry, assets, errors);
            // One parse error rejects the whole controller, and all of them are reported, joined
            // by semicolons.
            if (!errors.empty()) {
                error = errors.front();
                for (size_t i = 1; i < errors.size(); ++i) error += "; " + errors[i];
                return nullptr;
            }
            return c;
        },
        [&assets] { return data::listFiles(assets.path("animations"), ".json"); });

    assets.registerKind<Font>(
        [&assets](const std::string& name, std::string& error) -> std::unique_ptr<Font> {
            // The .ttf is tried first and wins when both exist.
            for (const char* ext : {".ttf", ".otf"}) {
                std::string path = assets.path("fonts/" + name + ext), why;
                if (internal::checkFontFile(path, why)) return std::make_unique<Font>(name, path);
                // Only an absent file moves on to the next extension: a damaged .ttf is reported,
                // not hidden by an .otf of the same name.
                if (why != "no such file") {
                    error = "fonts/" + name + ext + ": " + why;
                    return nullptr;
                }
            }
            error = "no file fonts/" + name + ".ttf or .otf";
            return nullptr;
        },
        [&assets] {
            auto names = data::listFiles(assets.path("fonts"), ".ttf");
            for (auto& n : data::listFiles(assets.path("fonts"), ".otf")) names.push_back(n);
            return names;
        });
}

void removePresentation(Engine& engine) {
    // Done before the early return, so the check goes even when no systems are installed.
    engine.removeDataCheck("atlas");
    if (!gOwned) return;
    Presentation& p = *gOwned;
    // All four leave the engine before the first is destroyed, so it holds no pointer to a dead
    // system.
    for (System* s : {static_cast<System*>(p.input.get()), static_cast<System*>(p.ui.get()),
                      static_cast<System*>(p.animation.get()), static_cast<System*>(p.render.get())})
        engine.removeSystem(s);
    // The game controllers close before the window takes the video system down with it.
    p.input.reset();
    // The renderer calls the UI whenever this pointer is set, so it is cleared before the UI goes.
    p.render->setUi(nullptr);
    p.ui.reset();
    p.animation.reset();
    p.render.reset();
    gOwned.reset();
}

}  // namespace rd
