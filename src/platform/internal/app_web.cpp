// The browser's side of the frame loop: the page's animation frames drive the
// engine's one-frame step, the page's safe area (CSS env(safe-area-inset-*),
// measured by the page) and pixel density (a phone's, on a touch screen) reach
// the screen every frame, and a small query
// lets the page and its tests read the running game without touching it.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <map>
#include <string>
#include <utility>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/internal/ui_system.h"
#include "platform/internal/web.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace rd::web {

namespace {

std::function<bool()> gStep;
std::function<void()> gFinish;
int gFrames = 0;
// Requests the page started through the query, by id.
std::map<int, HttpRequest> gRequests;
int gNextRequest = 0;

// Writes the page's safe-area insets in canvas pixels into out[4] (left, right, top, bottom).
// The JavaScript inside EM_JS keeps its own layout.
// clang-format off
EM_JS(void, rd_page_safe_area, (int* out), {
    if (Module.rdReadSafeArea) Module.rdReadSafeArea();
    var s = Module.rdSafeArea || { left: 0, right: 0, top: 0, bottom: 0 };
    var c = Module.canvas;
    // Canvas pixels per CSS pixel: the screen's pixel density, as SDL sized the canvas.
    var k = (c && c.clientWidth > 0) ? c.width / c.clientWidth : (window.devicePixelRatio || 1);
    HEAP32[out >> 2] = Math.round(s.left * k);
    HEAP32[(out >> 2) + 1] = Math.round(s.right * k);
    HEAP32[(out >> 2) + 2] = Math.round(s.top * k);
    HEAP32[(out >> 2) + 3] = Math.round(s.bottom * k);
});
// clang-format on

// Canvas pixels per CSS pixel: with the CSS pixels to an inch below, the screen's density.
// clang-format off
EM_JS(double, rd_page_pixels_per_css_px, (), {
    var c = Module.canvas;
    return (c && c.clientWidth > 0) ? c.width / c.clientWidth : (window.devicePixelRatio || 1);
});
// clang-format on

// 1 when the page's main pointer is a finger (a phone or a tablet): its
// hints show the touch controls, not keys, before anything is pressed.
// clang-format off
EM_JS(int, rd_page_touch_first, (), {
    var coarse = window.matchMedia && window.matchMedia("(pointer: coarse)").matches;
    return coarse || (navigator.maxTouchPoints > 0 && !(window.matchMedia && window.matchMedia("(any-pointer: fine)").matches)) ? 1 : 0;
});
// clang-format on

// Tells the page that a frame begins: the page may change the canvas's
// resolution now, before the frame reads the screen's size and draws.
// clang-format off
EM_JS(void, rd_page_frame_start, (), {
    if (Module.rdFrameStart) Module.rdFrameStart();
});
// clang-format on

// 1 when the player's system asks pages for less motion (and flashing).
// clang-format off
EM_JS(int, rd_page_reduced_motion, (), {
    return window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches ? 1 : 0;
});
// clang-format on

// Tells the page that a frame was drawn (the first one ends the loading screen).
// clang-format off
EM_JS(void, rd_page_frame_drawn, (int frames), {
    if (Module.onFrameDrawn) Module.onFrameDrawn(frames);
});
// clang-format on

// A CSS pixel is 1/96 inch on a desktop's screen, but a phone's browser lays
// its pages out at about 160 to the inch (a tablet's at 130 to 160): a page
// whose main pointer is a finger is taken for a phone, so that a thumb's
// control measures at least its millimetres on the glass of either.
double cssPixelsPerInch() { return Input::touchFirst() ? 160.0 : 96.0; }

void updateSafeArea() {
    int v[4] = {0, 0, 0, 0};
    rd_page_safe_area(v);
    Screen::Insets now{v[0], v[1], v[2], v[3]};
    Screen::Insets was = Screen::safeAreaInsets();
    if (now.left != was.left || now.right != was.right || now.top != was.top || now.bottom != was.bottom)
        Screen::setSafeAreaInsets(now);
    Screen::setPixelsPerInch(float(cssPixelsPerInch() * rd_page_pixels_per_css_px()));
}

void frame() {
    rd_page_frame_start();
    updateSafeArea();
    if (gStep && gStep()) {
        ++gFrames;
        rd_page_frame_drawn(gFrames);
        return;
    }
    emscripten_cancel_main_loop();
    auto finish = std::move(gFinish);
    gStep = nullptr;
    if (finish) finish();
}

SceneObject* findObject(const char* name) {
    Engine* e = Engine::current();
    if (!e || !name) return nullptr;
    if (SceneObject* o = e->findPath(name)) return o;
    return e->findWithTag(name);
}

}  // namespace

bool prefersReducedMotion() { return rd_page_reduced_motion() != 0; }

void runLoop(std::function<bool()> step, std::function<void()> finish) {
    gStep = std::move(step);
    gFinish = std::move(finish);
    Input::setTouchFirst(rd_page_touch_first() != 0);
    updateSafeArea();
    // 0: the browser's animation frame sets the pace. Throws to unwind the caller,
    // which is why everything the loop needs lives on the heap.
    emscripten_set_main_loop(&frame, 0, 1);
}

}  // namespace rd::web

// ---- The query, for the page and its tests (names are exported as they are) ----
extern "C" {

// Frames drawn since the start.
EMSCRIPTEN_KEEPALIVE int rd_query_frames() { return rd::web::gFrames; }

// The world position of the object at a path ("HUD/Jump") or, failing that,
// the first with a tag ("Player"); 0 when there is none.
EMSCRIPTEN_KEEPALIVE int rd_query_position(const char* name, float* out) {
    rd::SceneObject* o = rd::web::findObject(name);
    if (!o || !o->activeInHierarchy()) return 0;
    rd::Vec3 p = o->position();
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return 1;
}

// The name of the loaded scene ("Start", "NewGame", "Shop", "GamePlay").
EMSCRIPTEN_KEEPALIVE const char* rd_query_scene() {
    static std::string name;
    name = rd::Scenes::activeName();
    return name.c_str();
}

// How many objects with a tag are active in the scene ("Bullet": the shots in flight).
EMSCRIPTEN_KEEPALIVE int rd_query_count(const char* tag) {
    rd::Engine* e = rd::Engine::current();
    return e && tag ? static_cast<int>(e->findAllWithTag(tag).size()) : 0;
}

// The clips playing now, one name a line ("music/track1", "sfx/jump").
EMSCRIPTEN_KEEPALIVE const char* rd_query_sounds() {
    static std::string names;
    names.clear();
    for (const rd::AudioVoice& v : rd::Audio::voices()) names += v.clip + "\n";
    return names.c_str();
}

// The text of the label on an object, or null.
EMSCRIPTEN_KEEPALIVE const char* rd_query_text(const char* name) {
    static std::string text;
    rd::SceneObject* o = rd::web::findObject(name);
    rd::TextLabel* label = o ? o->get<rd::TextLabel>() : nullptr;
    if (!label) return nullptr;
    text = label->text;
    return text.c_str();
}

// The screen rectangle of a layout rectangle in pixels from the bottom-left (x, y, w, h).
EMSCRIPTEN_KEEPALIVE int rd_query_rect(const char* name, float* out) {
    rd::SceneObject* o = rd::web::findObject(name);
    rd::LayoutRect* r = o && o->activeInHierarchy() ? o->get<rd::LayoutRect>() : nullptr;
    if (!r) return 0;
    rd::Rect s = r->screenRect();
    out[0] = s.x;
    out[1] = s.y;
    out[2] = s.w;
    out[3] = s.h;
    return 1;
}

// Screen width and height, then the safe-area insets left, right, top, bottom, in pixels.
EMSCRIPTEN_KEEPALIVE void rd_query_screen(int* out) {
    rd::Screen::Insets in = rd::Screen::safeAreaInsets();
    out[0] = rd::Screen::width();
    out[1] = rd::Screen::height();
    out[2] = in.left;
    out[3] = in.right;
    out[4] = in.top;
    out[5] = in.bottom;
}

// The world's time scale as it runs (0 while paused, or while held upright).
EMSCRIPTEN_KEEPALIVE float rd_query_time_scale() { return rd::Time::timeScale(); }

// 1 while the screen stands upright and the turn-your-phone picture covers it.
EMSCRIPTEN_KEEPALIVE int rd_query_upright() {
    rd::UiSystem* ui = rd::UiSystem::current();
    return ui && ui->covered() ? 1 : 0;
}

// 1 when the page was taken for a touch screen (its hints speak of fingers before any press).
EMSCRIPTEN_KEEPALIVE int rd_query_touch_first() { return rd::Input::touchFirst() ? 1 : 0; }

// An integer of the settings store (0 for a key never written).
EMSCRIPTEN_KEEPALIVE int rd_query_setting(const char* key) { return key ? rd::Settings::getInt(key) : 0; }

// Stores a text under a key and saves: the page's own settings for the game
// (the daily board's server, which a site may name for its players).
EMSCRIPTEN_KEEPALIVE int rd_page_set_text(const char* key, const char* value) {
    if (!key || !value || !*key) return 0;
    rd::Settings::setString(key, value);
    rd::Settings::save();
    return 1;
}

// Starts a GET through the engine's HTTP part (the same path as the game's
// connectivity check); returns its id for rd_query_request.
EMSCRIPTEN_KEEPALIVE int rd_query_request_start(const char* url) {
    int id = ++rd::web::gNextRequest;
    rd::web::gRequests.emplace(id, rd::httpGet(url ? url : ""));
    return id;
}

// Empty while the request is open; then "ok STATUS BYTES" or "error STATUS MESSAGE", and the request is forgotten.
EMSCRIPTEN_KEEPALIVE const char* rd_query_request(int id) {
    static std::string text;
    text.clear();
    auto it = rd::web::gRequests.find(id);
    if (it == rd::web::gRequests.end()) return "error 0 no such request";
    if (!it->second.done()) return "";
    const rd::HttpResponse& r = it->second.response();
    text = r.ok ? "ok " + std::to_string(r.status) + " " + std::to_string(r.body.size())
                : "error " + std::to_string(r.status) + " " + r.error;
    rd::web::gRequests.erase(it);
    return text.c_str();
}

// The page is hidden (another tab, the phone locked): the game goes to the background.
EMSCRIPTEN_KEEPALIVE void rd_page_hidden() {
    if (rd::Engine* e = rd::Engine::current()) e->enterBackground();
}

// The page goes away. For good (a closed tab, a navigation that keeps no copy
// of the page) it is the game's quit: every behaviour's on-quit runs (the
// equipped gun and the hints are written back) and the store is saved; a page
// kept for going back to only goes to the background.
EMSCRIPTEN_KEEPALIVE void rd_page_leaving(int forGood) {
    rd::Engine* e = rd::Engine::current();
    if (!e) return;
    if (forGood) e->quit();
    else e->enterBackground();
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
