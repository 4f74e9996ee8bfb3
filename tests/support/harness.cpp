/*
 * Boots the game on a seeded plan and lets a test drive it by hand, one frame of a sixtieth of a
 * second at a time. Time passes through step(), on which the tapping, waiting and aiming helpers
 * build, so each of them moves the whole game on. Input goes in through rd::Input or straight to a
 * component's op, and results are read from the live scene. The helpers that clear or rearrange
 * the scene edit it in place and do not restore it. Saved settings are read from a copy of the
 * store's file.
 */
#include "support/harness.h"

#include <SDL2/SDL_gamecontroller.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "game/game_setup.h"
#include "platform/internal/render.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "enemies/zombies.h"
#include "pickups/spikes.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "weapons/shots.h"
#include "world/map.h"

namespace rdtest {

GameHarness::GameHarness(Options options) {
    rd::BootPlan plan;
    rd::AppOptions& o = plan.options;
    o.assetsDir = options.assets;
    o.dataDir = data_.path();
    o.seed = options.seed;
    o.seeded = true;
    o.headless = true;
    o.width = options.width;
    o.height = options.height;
    for (int i = 0; i < 4; ++i) o.safeArea[i] = options.safeArea[i];
    o.dpi = options.dpi;
    o.scene = options.scene;
    plan.values = options.settings;
    // A real window, with the sound still recorded.
    plan.window = options.window;
    if (options.window) o.renderer = options.renderer;
    boot_ = std::make_unique<rd::Boot>(rundown::gameSetup(), std::move(plan));
    // Joins the boot messages with line breaks between them and none at the end; no messages add
    // nothing.
    for (const std::string& line : boot_->messages()) windowError_ += (windowError_.empty() ? "" : "\n") + line;
}

GameHarness::~GameHarness() = default;

void GameHarness::step(int frames) {
    for (int i = 0; i < frames; ++i) engine().frame(1.0 / 60.0);
}

// Adding a half before the cut rounds to the nearest frame: 0.33 s is 19.8 frames and steps 20,
// not 19.
void GameHarness::seconds(double s) { step(static_cast<int>(s * 60.0 + 0.5)); }

// Returns the frames stepped before done() held, 0 if it already did, or -1. The condition is also
// checked after the last step: with maxFrames 3 it is asked up to four times around three steps.
int GameHarness::stepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i <= maxFrames; ++i) {
        if (done()) return i;
        if (i < maxFrames) step();
    }
    return -1;
}

// The press and the release each get a frame of their own, so a tap costs two frames.
void GameHarness::tap(rd::Key key) {
    rd::Input::keyDown(key);
    step();
    rd::Input::keyUp(key);
    step();
}

void GameHarness::tapPad(int button) {
    rd::Input::gamepadDown(button);
    step();
    rd::Input::gamepadUp(button);
    step();
}

void GameHarness::calm(bool keepSpikes) {
    for (const char* name : {"Enemies", "Items", "Chaser"})
        if (rd::SceneObject* o = find(name)) engine().destroy(o);
    layGroundEndToEnd(keepSpikes, false);
    if (rundown::GameManager* gm = rundown::GameManager::_GameManager.get()) gm->life = 1000000;
}

// Works only on the pieces already in the scene; addValue is set on the map itself. Unwanted
// children are switched off, not destroyed.
void GameHarness::layGroundEndToEnd(bool keepSpikes, bool keepReleasePoints) {
    if (rundown::Demo* map = rundown::Demo::mapDemo.get()) {
        map->addValue = {10, 10};
        // The pieces laid so far, end to end.
        rd::SceneObject* previous = nullptr;
        for (rd::SceneObject* o : engine().objects()) {
            if (!o->get<rundown::Obj>()) continue;
            // The first piece stays put as the anchor. Each later one reads its predecessor's
            // position after that was moved, so shifts add up: a predecessor at x 20 with scale
            // 1.5 puts the next at 35. Height and depth are kept.
            if (previous) {
                rd::Vec3 p = previous->position(), q = o->position();
                o->setPosition({p.x + 10 * previous->localScale().x, q.y, q.z});
            }
            previous = o;
            for (rd::SceneObject* c : o->children())
                if ((!keepSpikes && c->get<rundown::SpikeBase>()) ||
                    (!keepReleasePoints && c->get<rundown::InstantiateZombie>()))
                    c->setActive(false);
        }
    }
}

// Fires, then puts the target in the shot's way. The box argument is the offset from the target's
// origin to the point that should meet the shot, hence the subtraction at the end. Returns null,
// with the target untouched, if there is no shot.
rd::SceneObject* GameHarness::shootAt(rd::SceneObject* target, rd::Vec3 box) {
    press("GameManager.StartShoot");
    rd::SceneObject* shot = rundown::GameManager::obj2.get();
    if (!shot) return nullptr;
    const float runner = rundown::PlayerMover::playerMove.get()->object()->position().x;
    rd::Vec3 at;
    if (shot->get<rundown::fireShowEff>()) {
        at = shot->position() + rd::Vec3{0.9f, 0, 0};
    } else {
        // Lets the shot get 2.3 units past where the runner stood on firing, for 40 frames at
        // most. The meeting point is then one frame of flight plus 0.2 ahead: at speed 15 that is
        // 0.25 + 0.2 = 0.45.
        for (int i = 0; i < 40 && shot->position().x < runner + 2.3f; ++i) step();
        rd::Vec2 v = shot->get<rundown::FireFly>() ? rd::Vec2{15, 0} : shot->get<rd::RigidBody>()->velocity();
        at = shot->position() + rd::Vec3{v.x / 60 + 0.2f, v.y / 60, 0};
    }
    target->setActive(true);
    target->setPosition(at - box);
    return shot;
}

void GameHarness::keepOnlyCamera() {
    for (rd::SceneObject* root : engine().roots()) {
        if (root->compareTag(rd::kMainCameraTag)) {
            for (rd::SceneObject* child : root->children()) child->setActive(false);
            root->setPosition({0, 0, -10});
        } else {
            root->setActive(false);
        }
    }
}

// Splits at the first dot and calls the op on the first live component of that type, whether or
// not its object is active. False can mean no dot, no such component, or the call's own result.
bool GameHarness::press(const std::string& typeDotOp, const rd::OpArg& arg) {
    size_t dot = typeDotOp.find('.');
    if (dot == std::string::npos) return false;
    std::string type = typeDotOp.substr(0, dot), op = typeDotOp.substr(dot + 1);
    for (rd::SceneObject* o : engine().objects())
        for (const auto& c : o->components())
            if (c->alive() && c->type() && c->type()->name == type) return rd::Registry::call(c.get(), op, arg);
    return false;
}

// True means the touch was sent, not that anything reacted to it.
bool GameHarness::tapOn(const std::string& path) {
    rd::SceneObject* o = find(path);
    rd::LayoutRect* rect = o ? o->get<rd::LayoutRect>() : nullptr;
    if (!rect) return false;
    rd::Rect r = rect->currentScreenRect();
    rd::Vec2 middle{r.x + r.w / 2, r.y + r.h / 2};
    rd::Input::touchDown(7, middle);
    step();
    rd::Input::touchUp(7, middle);
    step();
    return true;
}

// Focus is told by the visible mark, so this is null until a mark shows.
rd::Button* GameHarness::focusedButton() {
    for (rd::SceneObject* o : engine().objects())
        if (rd::Button* b = o->get<rd::Button>())
            if (rd::SceneObject* mark = b->focusMark.get(); mark && mark->activeInHierarchy()) return b;
    return nullptr;
}

bool GameHarness::focusWithArrows(const std::string& buttonPath, bool gamepad) {
    rd::SceneObject* target = find(buttonPath);
    rd::Button* want = target ? target->get<rd::Button>() : nullptr;
    if (!want) return false;
    auto centre = [](rd::Button* b) {
        rd::Rect r = b->object()->get<rd::LayoutRect>()->currentScreenRect();
        return rd::Vec2{r.x + r.w / 2, r.y + r.h / 2};
    };
    auto press = [&](rd::Vec2 dir) {
        if (gamepad)
            tapPad(dir.x < 0   ? SDL_CONTROLLER_BUTTON_DPAD_LEFT
                   : dir.x > 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT
                   : dir.y > 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP
                               : SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        else tap(dir.x < 0 ? rd::Key::Left : dir.x > 0 ? rd::Key::Right : dir.y > 0 ? rd::Key::Up : rd::Key::Down);
    };
    // Each arrow from each button is tried once, the ways towards the wanted
    // button first, so a layout where the straight way leads round in a
    // circle is still walked through.
    std::set<std::pair<rd::Button*, int>> tried;
    const rd::Vec2 dirs[] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    // The limit counts presses, including those that only bring up the focus.
    for (int i = 0; i < 48; ++i) {
        rd::Button* at = focusedButton();
        if (at == want) return true;
        if (!at) {
            // The first arrow shows the focus where the panel starts it (and moves it).
            press({0, -1});
            continue;
        }
        rd::Vec2 d = centre(want) - centre(at);
        // Ranks the arrows by how far each points along the way to the target: for d = (100, 30)
        // the order is right, up, down, left.
        int order[4] = {0, 1, 2, 3};
        std::sort(order, order + 4,
                  [&](int a, int b) { return dirs[a].x * d.x + dirs[a].y * d.y > dirs[b].x * d.x + dirs[b].y * d.y; });
        // Once all four arrows have been tried from this button, the straightest is pressed again.
        int pick = order[0];
        for (int k : order)
            if (!tried.count({at, k})) {
                pick = k;
                break;
            }
        tried.insert({at, pick});
        press(dirs[pick]);
    }
    // The last press of the loop has not been checked yet.
    return focusedButton() == want;
}

// Shows what is on disk at this moment, not what the running game holds in memory. A store that
// will not open gives an empty map.
std::map<std::string, int> storeAfterAKill(const GameHarness& h) {
    // Declared before the store so that it outlives it.
    TempDir copy;
    std::filesystem::path file = std::filesystem::path(h.dataDir()) / rd::SettingsStore::kFileName;
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        std::filesystem::copy_file(file, std::filesystem::path(copy.path()) / rd::SettingsStore::kFileName, ec);
    rd::SettingsStore store;
    std::string why;
    if (store.open(copy.path(), why) != rd::SettingsStore::OpenResult::Ok) return {};
    return store.intValues();
}

}  // namespace rdtest
