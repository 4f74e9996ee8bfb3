#include "game/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeindex>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "enemies/boss.h"
#include "enemies/zombies.h"
#include "frontend/shop.h"
#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "weapons/gun_pickup.h"
#include "weapons/gun_table.h"

namespace rundown {

namespace {
Autoplay* gCurrent = nullptr;

// The process's resident memory in KiB (0 where the system does not say).
int64_t residentKiB() {
#ifdef __linux__
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return int64_t(resident) * (sysconf(_SC_PAGESIZE) / 1024);
#else
    return 0;
#endif
}
constexpr int64_t kFinger = 9001;  // a finger id no person's touch screen hands out
enum { kJump = 0, kFire = 1 };
const rd::Key kKeys[2] = {rd::Key::Up, rd::Key::X};

bool shown(const char* path) {
    rd::Engine* e = rd::Engine::current();
    rd::SceneObject* o = e ? e->findPath(path) : nullptr;
    return o && o->activeInHierarchy();
}
}  // namespace

Autoplay* Autoplay::current() { return gCurrent; }

void Autoplay::install(rd::Engine& engine, const rd::AppOptions& options) {
    if (options.autoplay.empty()) return;
    gCurrent = new Autoplay(options.autoplay == "boss");
    engine.addSystem(gCurrent);
}

void Autoplay::uninstall(rd::Engine& engine) {
    if (!gCurrent) return;
    engine.removeSystem(gCurrent);
    delete gCurrent;
    gCurrent = nullptr;
}

bool Autoplay::tap(const std::string& path) {
    if (tapUpAt_ >= 0) return false;  // a finger is already down
    rd::Engine* e = rd::Engine::current();
    rd::SceneObject* o = e ? e->findPath(path) : nullptr;
    rd::Button* b = o ? o->get<rd::Button>() : nullptr;
    rd::LayoutRect* r = o ? o->get<rd::LayoutRect>() : nullptr;
    if (!b || !r || !o->activeInHierarchy() || !b->interactable) return false;
    rd::Rect at = r->currentScreenRect();
    if (at.w <= 0 || at.h <= 0) return false;
    tapAt_ = {at.x + at.w * 0.5f, at.y + at.h * 0.5f};
    rd::Input::touchDown(kFinger, tapAt_);
    tapUpAt_ = frame_ + 2;
    return true;
}

void Autoplay::press(rd::Key key, int frames) {
    int which = key == kKeys[kJump] ? kJump : kFire;
    if (keyUpAt_[which] >= 0) return;
    rd::Input::keyDown(key);
    keyUpAt_[which] = frame_ + frames;
}

void Autoplay::release() {
    if (tapUpAt_ >= 0 && frame_ >= tapUpAt_) {
        rd::Input::touchUp(kFinger, tapAt_);
        tapUpAt_ = -1;
    }
    for (int k = 0; k < 2; ++k)
        if (keyUpAt_[k] >= 0 && frame_ >= keyUpAt_[k]) {
            rd::Input::keyUp(kKeys[k]);
            keyUpAt_[k] = -1;
        }
}

void Autoplay::input() {
    ++frame_;
    release();
    rd::Engine* e = rd::Engine::current();
    if (!e) return;
    if (frame_ % 60 == 0) mostObjects_ = std::max(mostObjects_, int64_t(e->objects().size()));
    timeFrame(*e);
    const std::string& scene = e->sceneName();
    if (!startCoins_) startCoins_ = rd::Settings::getInt(keys::kCoinAchived);
    if (scene == "GamePlay") run();
    else menus(scene);
}

void Autoplay::timeFrame(rd::Engine& e) {
    const double now = rd::Time::realtime();
    // A new scene builds itself and makes its pictures in its first frames,
    // behind a loading screen or the last picture, and the start scene is the
    // logo and the loading screen: those are not counted.
    if (!sceneMark_.get() || e.sceneName() == "Start") {
        sceneMark_ = e.findWithTag("MainCamera");
        framesInScene_ = 0;
    }
    if (++framesInScene_ > 3 && now - lastFrameAt_ > longestGap_) {
        longestGap_ = now - lastFrameAt_;
        longestGapAt_ = now;
    }
    lastFrameAt_ = now;
}

// A person's way to a run: NEW GAME, the mode, play, then play in the shop.
void Autoplay::menus(const std::string& scene) {
    if (frame_ % 20 != 0) return;  // a moment between taps, as a person takes
    if (scene == "NewGame") {
        if (shown("Menu/NewGamePanel")) {
            if (!chose_) {
                chose_ = true;
                tap(boss_ ? "Menu/NewGamePanel/Board/Boss" : "Menu/NewGamePanel/Board/Normal");
            } else {
                tap("Menu/NewGamePanel/Board/Play");
            }
        } else if (shown("Menu/Main")) {
            chose_ = false;
            tap("Menu/Main/NewGame");
        }
    } else if (scene == "Shop") {
        shop();
    }
}

// The guns a player sees in the shop without scrolling, the stronger against
// the boss first.
namespace {
constexpr int kShopGuns[] = {5, 2, 3, 4, 1};

int bossDamage(int gun) {
    const GunInfo* g = gunInfo(gun);
    return g ? g->bossDamage : 0;
}
bool owned(int gun) { return gun == 0 || rd::Settings::getInt("gun" + std::to_string(gun)) == 1; }
}  // namespace

namespace {
// What the bot watches in a run, found in one pass over the world by each
// component's registered type (a search per kind, with a cast per component,
// cost more than the rest of the bot); none of these kinds has subclasses.
struct Watched {
    std::vector<ZombieIndex*> marks;
    std::vector<zombieMove*> zombies;
    std::vector<SpikeBase*> spikes;
    std::vector<CauLua1*> fireballs;
    std::vector<CayThong*> trees;
    std::vector<questionBlock*> blocks;

    explicit Watched(rd::Engine& engine) {
        const rd::Registry& r = engine.registry();
        auto type = [&r](const std::type_info& t) { return r.find(std::type_index(t)); };
        const rd::TypeInfo *mark = type(typeid(ZombieIndex)), *zombie = type(typeid(zombieMove)),
                           *spike = type(typeid(Skipe)), *spikeDoc = type(typeid(SkipeDoc1)),
                           *fireball = type(typeid(CauLua1)), *tree = type(typeid(CayThong)),
                           *block = type(typeid(questionBlock));
        for (rd::SceneObject* o : engine.objects()) {
            if (!o->activeInHierarchy()) continue;
            for (const auto& c : o->components()) {
                if (!c->alive() || !c->enabled() || !c->type()) continue;
                const rd::TypeInfo* t = c->type();
                rd::Component* p = c.get();
                if (t == mark) marks.push_back(static_cast<ZombieIndex*>(p));
                else if (t == zombie) zombies.push_back(static_cast<zombieMove*>(p));
                else if (t == spike || t == spikeDoc) spikes.push_back(static_cast<SpikeBase*>(p));
                else if (t == fireball) fireballs.push_back(static_cast<CauLua1*>(p));
                else if (t == tree) trees.push_back(static_cast<CayThong*>(p));
                else if (t == block) blocks.push_back(static_cast<questionBlock*>(p));
            }
        }
    }
};
}  // namespace

int Autoplay::upgrade() const {
    ShopManager* shop = ShopManager::shop.get();
    const int coins = rd::Settings::getInt(keys::kCoinAchived);
    const int inHand = std::max(0, rd::Settings::getInt(keys::kGunIndex));
    for (int gun : kShopGuns) {
        if (bossDamage(gun) <= bossDamage(inHand)) continue;
        if (owned(gun)) return gun;
        if (shop && coins >= shop->gunprice[size_t(gun)]) return gun;
        if (!shop && coins >= kShopPriceGuess) return gun;  // from the results panel, before the shop is in view
    }
    return -1;
}

// In the shop: buy and equip a stronger gun when the purse allows, then play.
void Autoplay::shop() {
    const std::string board = "Shop Canvas/Shop/Board/";
    int gun = upgrade();
    if (gun < 0 || shopSteps_ > 8) {
        shopSteps_ = 0;
        tap(board + "Play");
        return;
    }
    // Select it, then buy it (or equip it once it is ours).
    ++shopSteps_;
    if (shopSteps_ % 2 == 1) tap(board + "List/Items/Item" + std::to_string(gun));
    else tap(board + (owned(gun) ? "Equip" : "Buy"));
}

void Autoplay::run() {
    GameManager* gm = GameManager::_GameManager.get();
    PlayerMover* pm = PlayerMover::playerMove.get();
    if (!gm || !pm) return;

    // Blocks taken: the reveal of a gun block, or the shield of a shield block.
    bool reveal = shown("Main Camera/Reveal");
    if (reveal && !revealShown_) ++blocks_;
    revealShown_ = reveal;
    PlayerGetGun* pick = PlayerGetGun::getGun.get();
    bool shield = pick && pick->obj.get() && pick->obj.get()->activeInHierarchy();
    if (shield && !shieldShown_) ++blocks_;
    shieldShown_ = shield;
    // Kills: the run's count only rises, and starts again at 0 on a new run.
    if (gm->killNumber > runKills_) kills_ += gm->killNumber - runKills_;
    runKills_ = gm->killNumber;

    if (shown("HUD/Results")) {
        if (resultsSince_ < 0) {
            resultsSince_ = frame_;
            retried_ = false;
            ++deaths_;
        }
        // A look at the results, then another go; by way of the menu and the
        // shop when the purse would buy a stronger gun.
        if (!retried_ && frame_ - resultsSince_ > 90) {
            const bool shopping = upgrade() >= 0;
            if (tap(shopping ? "HUD/Results/Board/Menu" : "HUD/Results/Board/Retry")) {
                retried_ = true;
                ++retries_;
            }
        }
        return;
    }
    if (resultsSince_ >= 0 || runs_ == 0) {
        resultsSince_ = -1;
        ++runs_;
        // Every run starts from the same scene: what one leaves behind shows here.
        int64_t objects = int64_t(rd::Engine::current()->objectsAtSceneStart());
        if (firstRunObjects_ < 0) firstRunObjects_ = objects;
        lastRunObjects_ = objects;
        if (runs_ == 1) rssFirstRun_ = residentKiB();
        if (runs_ == 2) rssSecondRun_ = residentKiB();  // everything a run uses has been loaded once
    }
    if (shown("HUD/Pause")) {
        tap("HUD/Pause/Board/Resume");
        return;
    }
    if (rd::Time::timeScale() == 0) return;  // a reveal or a map change: wait

    rd::SceneObject* runner = pm->object();
    rd::Camera* cam = rd::Camera::main();
    if (!runner || !cam || !runner->activeInHierarchy()) return;
    const rd::Vec3 p = runner->position();
    const rd::Rect view = cam->viewRect();
    const float v = std::max(pm->playerSpeed, 1.0f);

    // Fire at what is ahead and in view, a press every few frames.
    bool target = false;
    const Watched seen(*rd::Engine::current());
    for (ZombieIndex* z : seen.marks) {
        rd::Vec3 q = z->object()->position();
        if ((z->zombieIndex == 1 || z->zombieIndex == 2) && q.x > p.x - 0.5f && q.x < view.right() &&
            std::fabs(q.y - p.y) < 4)
            target = true;
    }
    Boss* boss = Boss::bossCharater.get();
    const bool bossShown = boss && boss->object()->activeInHierarchy();
    if (bossShown) target = true;
    const int coinsNow = rd::Settings::getInt(keys::kCoinAchived);
    if (bossWasShown_ && !bossShown && gm->isBossDie) {  // it hides only when it dies
        ++bossKills_;
        bossCoins_ += coinsNow - coinsBefore_;  // what the purse gained in the frame it died
    }
    coinsBefore_ = coinsNow;
    bossWasShown_ = bossShown;
    if (bossShown)
        if (BossHealth* health = boss->object()->get<BossHealth>())
            lowestBossHealth_ = std::min(lowestBossHealth_, int64_t(health->bossHealth));
    // The boss takes many hits: as fast as a thumb taps while it is there.
    const int every = bossShown ? 4 : 7;
    if (target && frame_ - lastFire_ >= every) {
        press(kKeys[kFire], 2);
        lastFire_ = frame_;
    }

    // Jump what comes: a pit, a zombie, spikes, a hazard, or up to a block.
    if (!pm->isGround || frame_ - lastJump_ < 12) return;
    auto ahead = [&](rd::Vec3 q, float from, float to, float below, float above) {
        float dx = q.x - p.x;
        return dx > from && dx < to && q.y > p.y - below && q.y < p.y + above;
    };
    bool jump = false;
    const float lead = 0.25f * v;
    {
        float x = p.x + 0.6f + 0.12f * v;
        rd::LineHit ground = rd::Physics::lineCast({x, p.y + 1}, {x, p.y - 4}, rd::LayerMask::of({"Ground"}));
        if (!ground) jump = true;
    }
    for (zombieMove* z : seen.zombies)
        if (ahead(z->object()->position(), 0.5f, 1.6f + lead, 1.5f, 1.5f)) jump = true;
    for (SpikeBase* s : seen.spikes)
        if (ahead(s->object()->position(), 0.2f, 1.0f + lead, 1.0f, 1.0f)) jump = true;
    for (CauLua1* f : seen.fireballs)
        if (ahead(f->object()->position(), 0.3f, 1.4f + lead, 1.0f, 2.0f)) jump = true;
    for (CayThong* t : seen.trees)
        if (rd::SceneObject* pic = t->object()->find("Picture"))
            if (ahead(pic->position(), 0.3f, 1.2f + lead, 1.0f, 1.5f)) jump = true;
    for (questionBlock* b : seen.blocks)
        if (ahead(b->object()->position(), 0.2f, 1.2f + lead, -0.8f, 3.2f)) jump = true;
    // Up to the boss's height when it hovers high, so the shots meet it.
    if (bossShown && boss->object()->position().y > p.y + 2.5f) jump = true;
    if (jump) {
        press(kKeys[kJump], 6);
        lastJump_ = frame_;
    }
}

void Autoplay::describe(rd::StateWriter& out) const {
    out.number("botRuns", runs_);
    out.number("botDeaths", deaths_);
    out.number("botRetries", retries_);
    out.number("botKills", kills_);
    out.number("botFirstRunObjects", firstRunObjects_);
    out.number("botLastRunObjects", lastRunObjects_);
    out.number("botMostObjects", mostObjects_);
    out.number("botRssFirstRunKiB", rssFirstRun_);
    out.number("botRssSecondRunKiB", rssSecondRun_);
    out.number("botRssEndKiB", residentKiB());
    out.number("botBlocks", blocks_);
    out.number("botBossKills", bossKills_);
    out.number("botLowestBossHealth", lowestBossHealth_);
    out.number("botBossCoins", bossCoins_);
    out.number("botLongestFrameMs", std::lround(longestGap_ * 1000));
    out.number("botLongestFrameAtS", std::lround(longestGapAt_));
    // The difference taken in 32-bit numbers without overflowing: a store
    // edited to the end of its range gives the coins the purse really gained.
    const int now = rd::Settings::getInt(keys::kCoinAchived);
    out.number("botCoins", startCoins_ ? static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(*startCoins_)) : 0);
}

}  // namespace rundown
