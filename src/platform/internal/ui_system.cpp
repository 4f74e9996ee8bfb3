// The UI system's own bookkeeping: the current instance, what a scene leaves
// behind, and the input phase around the frame's events.
#include "platform/internal/ui_system.h"

#include "platform/engine.h"

namespace rd {

namespace {
UiSystem* gCurrent = nullptr;
}  // namespace

UiSystem::UiSystem(Engine& engine, RenderSystem& screen) : engine_(engine), screen_(screen) { gCurrent = this; }

UiSystem::~UiSystem() {
    canvases_.release();
    if (covered_) engine_.holdTime(false);
    if (gCurrent == this) gCurrent = nullptr;
}

UiSystem* UiSystem::current() { return gCurrent; }

void UiSystem::setTextScale(float scale) {
    // From half to three times the labels' own sizes: past that no box holds them.
    textScale_ = scale >= 0.5f ? (scale <= 3.f ? scale : 3.f) : 0.5f;
}

namespace Ui {
float textScale() { return UiSystem::current() ? UiSystem::current()->textScale() : 1.f; }
void setTextScale(float scale) {
    if (UiSystem* ui = UiSystem::current()) ui->setTextScale(scale);
}
void layoutChanged() {
    if (UiSystem* ui = UiSystem::current()) ui->layoutStale();
}
}  // namespace Ui

void UiSystem::sceneUnloaded() {
    scope_.reset();
    focus_.reset();
    focusRect_ = {};
    navHeld_.reset();
    markShown_.reset();
    captures_.clear();
    keyHolds_.clear();
    padHolds_.clear();
    hits_.clear();
    layoutFresh_ = false;
}

// ---- The input phase ----

void UiSystem::beginEvents() {
    updateCover();
    // A pause (the time scale dropping to 0) lets go of every held button.
    float ts = engine_.timeScale();
    if (lastTimeScale_ > 0 && ts == 0) releaseAll();
    lastTimeScale_ = ts;
    checkHeldButtons();
}

void UiSystem::endEvents() {
    // The screen may have turned with this frame's events: the frame's logic,
    // which comes next, must already see the cover (an upright view is too
    // narrow for a run, whose character would seem to have left it).
    updateCover();
    // Bindings may have paused the game or hidden buttons.
    lastTimeScale_ = engine_.timeScale();
    // Panels come and go: the focus follows them while keys or a gamepad are in use.
    if (keyMode_ || markShown_) refreshFocus();
}

}  // namespace rd
