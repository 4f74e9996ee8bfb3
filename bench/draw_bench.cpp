// Drawing a busy frame (the city background, 150 sprites and the head-up
// display) at 1280x720 with SDL's software renderer: the engine's whole draw
// phase against bare SDL copying the same list of sprites, in the same run.
// The ratio counter is engine time over bare time (the goal is at most 1.2;
// the exit code is 1 when it is missed).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "goals.h"
#include "game/game_setup.h"
#include "platform/boot.h"
#include "platform/internal/render_internal.h"
#include "platform/internal/render.h"
#include "platform/sprite.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "run/scene_names.h"

namespace {

// Builds one fixed frame in the play scene and draws it in two ways: through the engine's own draw
// phase, and through a plain loop of SDL calls that replays the view's last blit and clip lists.
// The benchmarks share a single instance, built on first use, and each skips with an error when
// setting it up failed. The plain loop has nothing of its own to draw, so an engine draw has to
// come before it. The interleaved benchmark times both and reports their ratio, which main holds
// against the goal.
struct BusyFrame {
    std::unique_ptr<rd::Boot> boot;
    rd::Engine* engine = nullptr;
    rd::RenderSystem* view = nullptr;
    bool ok = false;

    BusyFrame() {
        rd::BootPlan plan;
        plan.options.assetsDir = RUNDOWN_ASSETS_OUT;
        plan.options.headless = true;
        plan.options.seeded = true;
        plan.options.seed = 5;
        plan.options.scene = rundown::scenes::kGamePlay;
        boot = std::make_unique<rd::Boot>(rundown::gameSetup(), std::move(plan));
        engine = &boot->engine();
        // Leaving early keeps ok false, which the benchmarks test before they touch view.
        if (!boot->running()) return;
        // Only the play scene's camera stays: the frame below is built by hand.
        for (rd::SceneObject* root : engine->roots()) {
            if (root->compareTag(rd::kMainCameraTag)) {
                for (rd::SceneObject* child : root->children()) child->setActive(false);
                // Centres the camera on the origin, because the sprites built below are scattered
                // around it, from -8.5 to 8.5 across and from -4.5 to 4 up.
                root->setPosition({0, 0, -10});
            } else {
                root->setActive(false);
            }
        }
        view = rd::RenderSystem::current();
        if (!view || !view->useOffscreenTarget()) return;
        build();
        ok = true;
    }

    rd::SpriteRenderer* sprite(const std::string& name, rd::Vec3 at, const char* layer, rd::Vec3 scale = {1, 1, 1}) {
        rd::SceneObject* o = engine->create(name);
        o->setPosition(at);
        o->setLocalScale(scale);
        auto* r = engine->addComponent<rd::SpriteRenderer>(o);
        r->sprite = engine->assets().find<rd::Sprite>(name);
        r->setSortingLayer(layer);
        return r;
    }

    // The one anchor point serves as both anchor ends and as the pivot, so pos is the offset
    // between matching corners: anchor {1, 1} with pos {-24, -20} insets the element's top right
    // corner from its parent's.
    rd::SceneObject* ui(rd::SceneObject* parent, rd::Vec2 anchor, rd::Vec2 pos, rd::Vec2 size) {
        rd::SceneObject* o = engine->create("Element", parent);
        auto* lr = engine->addComponent<rd::LayoutRect>(o);
        lr->anchor = {anchor, anchor};
        lr->pivot = anchor;
        lr->anchoredPosition = pos;
        lr->size = size;
        return o;
    }
    // A null sprite name gives an image without a picture, which the health-style bars below use
    // as a plain coloured rectangle.
    rd::Image* image(rd::SceneObject* parent, const char* sprite, rd::Vec2 anchor, rd::Vec2 pos, rd::Vec2 size) {
        auto* img = engine->addComponent<rd::Image>(ui(parent, anchor, pos, size));
        img->sprite = sprite ? engine->assets().find<rd::Sprite>(sprite) : nullptr;
        return img;
    }

    void build() {
        sprite("world/bg_city", {0, 0, 0}, "Background");
        // 150 sprites of play: runners, coins, effects and ground, some facing left.
        const char* names[] = {"player/boy_run_0", "player/girl_run_3",   "hud/coin_icon",  "hud/coin_icon",
                               "fx/dust_1",        "world/ground_city_0", "fx/jet_flame_1", "player/boy_jump"};
        // A fixed seed gives the same layout on each run, so timings of different runs compare the
        // same work.
        uint32_t seed = 12345;
        auto next = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 give a fraction from 0 to just under 1, which is
            // then stretched over lo to hi. The multiplication above wraps round, which is well
            // defined for unsigned numbers.
            return lo + float(seed >> 8) / float(1u << 24) * (hi - lo);
        };
        for (int i = 0; i < 150; ++i) {
            const char* n = names[i % 8];
            // Braced values are evaluated left to right, so x takes the first number of the
            // sequence and y the second.
            rd::Vec3 at{next(-8.5f, 8.5f), next(-4.5f, 4.0f), 0};
            // A negative x scale mirrors every fifth sprite, 30 of the 150, so the flipped path is
            // measured as well as the plain one.
            float sx = (i % 5 == 0) ? -1.0f : 1.0f;
            sprite(n, at, i % 3 == 0 ? "Enemies" : "Pickups", {sx, 1, 1});
        }
        // The head-up display of a run.
        rd::SceneObject* hud = engine->create("HUD");
        engine->addComponent<rd::Canvas>(hud)->setSortingLayer("Canvas");
        image(hud, "hud/panel_pill", {0, 1}, {24, -20}, {216, 58});
        image(hud, "hud/coin_icon", {0, 1}, {40, -28}, {43, 43});
        for (int i = 0; i < 3; ++i) image(hud, "hud/heart", {0, 1}, {24.f + 50.f * float(i), -90}, {43, 43});
        image(hud, "hud/distance_icon", {1, 1}, {-200, -28}, {43, 43});
        image(hud, "hud/panel_pill", {1, 1}, {-24, -20}, {216, 58});
        image(hud, "hud/btn_jump", {0, 0}, {36, 36}, {122, 122});
        image(hud, "hud/hint_fire", {1, 0}, {-36, 46}, {216, 101});
        image(hud, nullptr, {0.5f, 1}, {0, -28}, {400, 28})->color = {30, 30, 40, 255};
        // The bar is 392x20 inside a 400x28 backing and starts 4 lower, which leaves a margin of 4
        // on each side.
        auto* bar = image(hud, nullptr, {0.5f, 1}, {0, -32}, {392, 20});
        bar->color = {220, 40, 40, 255};
        bar->fillAmount = 0.6f;
        for (auto [text, x] : {std::pair<const char*, float>{"1234", 120}, {"567", -110}}) {
            // The sign of x picks the corner: 120 hangs from the top left, -110 from the top
            // right.
            auto* t = engine->addComponent<rd::TextLabel>(ui(hud, {x > 0 ? 0.f : 1.f, 1}, {x, -26}, {120, 50}));
            t->text = text;
            t->fontSize = 40;
        }
        // Settle: pages loaded, sprites resampled, texts rendered.
        for (int i = 0; i < 3; ++i) engine->frame(1.0 / 60.0);
    }

    void drawEngine() { view->draw(); }

    void drawBare() {
        SDL_Renderer* r = view->targetRenderer();
        // The untextured blits below change the renderer's draw colour, so black has to be set
        // again before each clear.
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        const auto& clips = view->lastClips();
        // -1 stands for no clipping. SDL's clip rectangle is touched only when the index differs
        // from the previous blit's, and the reset after the loop makes this starting value true
        // for the next call.
        int clip = -1;
        for (const auto& b : view->lastBlits()) {
            if (b.clip != clip) {
                clip = b.clip;
                SDL_RenderSetClipRect(r, clip >= 0 ? &clips[size_t(clip)] : nullptr);
            }
            // Conversion to int drops the fraction, so a destination at 10.7 is drawn at 10.
            SDL_Rect d{int(b.dst.x), int(b.dst.y), int(b.dst.w), int(b.dst.h)};
            if (!b.texture) {
                SDL_SetRenderDrawColor(r, b.color.r, b.color.g, b.color.b, b.color.a);
                SDL_RenderFillRect(r, &d);
                continue;
            }
            // Colour, alpha and blend mode are kept by the texture, not by the copy call. Blits
            // that share a texture would inherit each other's tint if these were not set for each
            // one.
            SDL_SetTextureColorMod(b.texture, b.color.r, b.color.g, b.color.b);
            SDL_SetTextureAlphaMod(b.texture, b.color.a);
            // The list marks the solid pictures that need no blending.
            SDL_SetTextureBlendMode(b.texture, b.opaque && b.color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            // The plain copy handles the blits with neither flip nor rotation. For the others, the
            // null centre makes SDL turn the picture about the middle of its destination.
            if (b.flip == SDL_FLIP_NONE && b.angle == 0) SDL_RenderCopy(r, b.texture, &b.src, &d);
            else SDL_RenderCopyEx(r, b.texture, &b.src, &d, b.angle, nullptr, b.flip);
        }
        SDL_RenderSetClipRect(r, nullptr);
        // SDL may queue drawing commands, so the flush makes the rendering itself fall inside the
        // timed call.
        SDL_RenderFlush(r);
    }
};

BusyFrame& frame() {
    static BusyFrame f;
    return f;
}

void BM_EngineDraw(benchmark::State& state) {
    BusyFrame& f = frame();
    if (!f.ok) return state.SkipWithError("cannot set up the busy frame (is the build's assets folder there?)");
    for (auto _ : state) f.drawEngine();
    state.counters["blits"] = double(f.view->lastBlits().size());
}
BENCHMARK(BM_EngineDraw)->Unit(benchmark::kMillisecond);

void BM_BareSdlDraw(benchmark::State& state) {
    BusyFrame& f = frame();
    if (!f.ok) return state.SkipWithError("cannot set up the busy frame");
    // Fills the blit list before timing starts, so this benchmark also works when the command
    // line's filter selects it alone.
    f.drawEngine();
    for (auto _ : state) f.drawBare();
}
BENCHMARK(BM_BareSdlDraw)->Unit(benchmark::kMillisecond);

// Both in turn within one benchmark, so that they share the machine's state.
void BM_EngineOverBare(benchmark::State& state) {
    BusyFrame& f = frame();
    if (!f.ok) return state.SkipWithError("cannot set up the busy frame");
    using Clock = std::chrono::steady_clock;
    double engine = 0, bare = 0;
    for (auto _ : state) {
        // The middle time stamp ends one measurement and starts the other. Each pass redraws with
        // the engine first, so the bare loop replays the list of the same pass.
        auto t0 = Clock::now();
        f.drawEngine();
        auto t1 = Clock::now();
        f.drawBare();
        auto t2 = Clock::now();
        engine += std::chrono::duration<double, std::milli>(t1 - t0).count();
        bare += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    double n = double(state.iterations());
    state.counters["engine_ms"] = engine / n;
    state.counters["bare_ms"] = bare / n;
    // Dividing the sums weights each pass by its length; 3 ms against 2.4 ms, for example, gives
    // 1.25 and misses the goal of 1.2.
    state.counters["ratio"] = bare > 0 ? engine / bare : 0;
}
BENCHMARK(BM_EngineOverBare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, "draw_bench", [](bench::CounterReporter& r) {
        // The name is given without the "/min_time" suffix that MinTime adds, because the reporter
        // cuts names at the first slash.
        r.atMost("a busy frame drawn by the engine, over bare SDL drawing it", "BM_EngineOverBare", "ratio", 1.2);
    });
}
