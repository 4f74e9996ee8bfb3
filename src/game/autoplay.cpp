#include "game/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <typeindex>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "enemies/birds.h"
#include "enemies/boss.h"
#include "enemies/zombies.h"
#include "frontend/shop.h"
#include "game/autoplay_sight.h"
#include "options/bindings.h"
#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "run/scene_names.h"
#include "weapons/gun_pickup.h"
#include "weapons/gun_table.h"
#include "weapons/gun_time.h"
#include "weapons/shots.h"
#include "world/map.h"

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
// The jump and fire keys as the player bound them.
rd::Key keyFor(int which) {
    return bindings::key(which == kJump ? bindings::Action::Jump : bindings::Action::Fire);
}

bool shown(const char* path) {
    rd::Engine* e = rd::Engine::current();
    rd::SceneObject* o = e ? e->findPath(path) : nullptr;
    return o && o->activeInHierarchy();
}
}  // namespace

Autoplay* Autoplay::current() { return gCurrent; }

namespace {
// The bot's own random source, from the run's seed when it has one.
std::seed_seq luckFor(uint64_t seed) {
    return {uint32_t(seed), uint32_t(seed >> 32), 0x6e657763u};
}
}  // namespace

Autoplay::Autoplay(const std::string& mode, uint64_t seed)
    : boss_(mode == "boss"), newcomer_(mode == "newcomer") {
    std::seed_seq s = luckFor(seed);
    luck_.seed(s);
    pressed();
}

void Autoplay::install(rd::Engine& engine, const rd::AppOptions& options) {
    if (options.autoplay.empty()) return;
    const uint64_t seed = options.seeded
                              ? options.seed
                              : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    gCurrent = new Autoplay(options.autoplay, seed);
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

void Autoplay::press(int which, int frames) {
    if (keyUpAt_[which] >= 0) return;
    keyHeld_[which] = keyFor(which);
    rd::Input::keyDown(keyHeld_[which]);
    keyUpAt_[which] = frame_ + frames;
}

void Autoplay::release() {
    if (tapUpAt_ >= 0 && frame_ >= tapUpAt_) {
        rd::Input::touchUp(kFinger, tapAt_);
        tapUpAt_ = -1;
    }
    for (int k = 0; k < 2; ++k)
        if (keyUpAt_[k] >= 0 && frame_ >= keyUpAt_[k]) {
            rd::Input::keyUp(keyHeld_[k]);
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
    if (scene == scenes::kGamePlay) run();
    else menus(scene);
}

void Autoplay::timeFrame(rd::Engine& e) {
    const double now = rd::Time::realtime();
    // A new scene builds itself and makes its pictures in its first frames,
    // behind a loading screen or the last picture, and the start scene is the
    // logo and the loading screen: those are not counted.
    if (!sceneMark_.get() || e.sceneName() == scenes::kStart) {
        sceneMark_ = e.findWithTag(rd::kMainCameraTag);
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
    if (scene == scenes::kNewGame) {
        if (shown("Menu/NewGamePanel")) {
            if (!chose_) {
                chose_ = true;
                // A newcomer leaves the mode as the panel shows it.
                if (!newcomer_) tap(boss_ ? "Menu/NewGamePanel/Board/Boss" : "Menu/NewGamePanel/Board/Normal");
            } else {
                tap("Menu/NewGamePanel/Board/Play");
            }
        } else if (shown("Menu/Main")) {
            chose_ = false;
            tap("Menu/Main/NewGame");
        }
    } else if (scene == scenes::kShop) {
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

// What the bot watches in a run, found in one pass over the world by each
// component's registered type (a search per kind, with a cast per component,
// cost more than the rest of the bot); none of these kinds has subclasses.
struct Watched {
    std::vector<ZombieIndex*> marks;
    std::vector<zombieMove*> zombies;
    std::vector<Bird*> birds;
    std::vector<BossBird*> bossBirds;
    std::vector<SpikeBase*> spikes;
    std::vector<CauLua1*> fireballs;
    std::vector<FireBall*> balls;
    std::vector<CayThong*> trees;
    std::vector<questionBlock*> blocks;
    std::vector<Obj*> pieces;
    std::vector<fireShowEff*> flashes;
    std::vector<FireFly*> flyingShots;

    explicit Watched(rd::Engine& engine) {
        const rd::Registry& r = engine.registry();
        auto type = [&r](const std::type_info& t) { return r.find(std::type_index(t)); };
        const rd::TypeInfo *mark = type(typeid(ZombieIndex)), *zombie = type(typeid(zombieMove)),
                           *bird = type(typeid(Bird)), *bossBird = type(typeid(BossBird)),
                           *spike = type(typeid(Skipe)), *spikeDoc = type(typeid(SkipeDoc1)),
                           *fireball = type(typeid(CauLua1)), *ball = type(typeid(FireBall)),
                           *tree = type(typeid(CayThong)), *block = type(typeid(questionBlock)),
                           *piece = type(typeid(Obj)), *flash = type(typeid(fireShowEff)),
                           *flying = type(typeid(FireFly));
        for (rd::SceneObject* o : engine.objects()) {
            if (!o->activeInHierarchy()) continue;
            for (const auto& c : o->components()) {
                if (!c->alive() || !c->enabled() || !c->type()) continue;
                const rd::TypeInfo* t = c->type();
                rd::Component* p = c.get();
                if (t == mark) marks.push_back(static_cast<ZombieIndex*>(p));
                else if (t == zombie) zombies.push_back(static_cast<zombieMove*>(p));
                else if (t == bird) birds.push_back(static_cast<Bird*>(p));
                else if (t == bossBird) bossBirds.push_back(static_cast<BossBird*>(p));
                else if (t == spike || t == spikeDoc) spikes.push_back(static_cast<SpikeBase*>(p));
                else if (t == fireball) fireballs.push_back(static_cast<CauLua1*>(p));
                else if (t == ball) balls.push_back(static_cast<FireBall*>(p));
                else if (t == tree) trees.push_back(static_cast<CayThong*>(p));
                else if (t == block) blocks.push_back(static_cast<questionBlock*>(p));
                else if (t == piece) pieces.push_back(static_cast<Obj*>(p));
                else if (t == flash) flashes.push_back(static_cast<fireShowEff*>(p));
                else if (t == flying) flyingShots.push_back(static_cast<FireFly*>(p));
            }
        }
    }
};

namespace {

// A person takes this long to act on a thing that has come into view.
constexpr double kReaction = 0.25;
// One jump in this many is missed: its press comes a tenth of a second to a
// quarter of a second early or late, whatever comes.
constexpr unsigned kMissOneIn = 10;
constexpr double kMissByAtLeast = 0.1, kMissByAtMost = 0.25;
// A newcomer taps fire about four times a second while an enemy is in view.
constexpr int kNewcomerFireEvery = 15;
constexpr double kFrame = 1.0 / 60.0;
// With no jump that clears everything, one that puts the harm off this long
// is taken: what moves may have cleared the way by then.
constexpr double kPutOff = 0.25;
// The first run of moments (frames from now) that pass a test.
struct Stretch {
    int first = -1, last = -1;
    bool over = false;  // it has ended
    void add(int k, bool passes) {
        if (over) return;
        if (passes) {
            if (first < 0) first = k;
            last = k;
        } else if (first >= 0) {
            over = true;
        }
    }
};

// The good player fires at an enemy this close ahead: about a second before it
// meets one coming at it.
constexpr float kFireAhead = 12;

// The box of every hit area a shot has on now (a flash has one per look), or none.
std::optional<rd::Rect> hitBoxOf(const rd::SceneObject* shot) {
    std::optional<rd::Rect> box;
    auto grow = [&box](const rd::SceneObject* o) {
        const rd::Collider* c = o->get<rd::Collider>();
        if (!c || !c->enabled() || !o->activeInHierarchy()) return;
        const rd::Rect b = c->bounds();
        if (!box) {
            box = b;
            return;
        }
        const float x0 = std::min(box->x, b.x), y0 = std::min(box->y, b.y);
        box = rd::Rect{x0, y0, std::max(box->right(), b.right()) - x0, std::max(box->top(), b.top()) - y0};
    };
    grow(shot);
    for (const rd::SceneObject* c : shot->children()) grow(c);
    return box;
}

// Where a thing hurts: the enabled trigger of the object given (for a
// roadside obstacle, its picture), or nothing once it has hurt and switched off.
const rd::Collider* hurtingCollider(const rd::SceneObject* o) {
    if (const rd::Collider* c = o ? o->get<rd::Collider>() : nullptr; c && c->enabled() && c->isTrigger()) return c;
    return nullptr;
}

// A pit is known by where it starts, in hundredths of a unit, apart from
// the objects' serials.
uint64_t pitKey(float start) {
    return (uint64_t(1) << 63) | (uint64_t(std::lround(start * 100)) & 0xffffffffu);
}
}  // namespace

int Autoplay::upgrade() const {
    if (newcomer_) return -1;  // a newcomer plays with the gun it has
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
        if (holdingToFly_) {
            holdingToFly_ = false;
            keyUpAt_[kJump] = frame_;
        }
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
    if (!runner || !rd::Camera::main() || !runner->activeInHierarchy()) return;

    bot::Sight sight;
    bool enemyInView = false;
    look(sight, enemyInView);

    Boss* boss = Boss::bossCharater.get();
    const bool bossShown = boss && boss->object()->activeInHierarchy();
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

    // Fire: the good player, as fast as a thumb taps, at what comes within
    // reach (and at the boss, which takes many hits, faster still); the
    // newcomer about four times a second at whatever enemy it has noticed.
    const bool target = enemyInView || bossShown;
    const int every = newcomer_ ? kNewcomerFireEvery : bossShown ? 4 : 7;
    if (target && frame_ - lastFire_ >= every) {
        press(kFire, 2);
        lastFire_ = frame_;
        gunAtFire_ = rd::Settings::getInt(keys::kGunIndex);
    }
    // The good player counts on its shots: it keeps firing while enemies come.
    if (!newcomer_) {
        countOnGuns(sight, every);
        sight.shield = shieldSeen_;
        sight.shieldAt = shieldSeenAt_;
    }
    jumpOrNot(sight, bossShown);
}

bool Autoplay::noticed(uint64_t id, bool inView, double now) {
    if (!inView) return false;
    const double since = inViewSince_.try_emplace(id, now).first->second;
    return !newcomer_ || now - since >= kReaction - 1e-9;
}

void Autoplay::look(bot::Sight& sight, bool& enemyInView) {
    rd::Engine& engine = *rd::Engine::current();
    PlayerMover* pm = PlayerMover::playerMove.get();
    rd::Camera* cam = rd::Camera::main();
    const rd::Vec3 p = pm->object()->position();
    const rd::Rect view = cam->viewRect();
    const double now = rd::Time::unscaledTime();
    const double dt = rd::Time::time() - lastLook_;
    lastLook_ = rd::Time::time();
    const Watched seen(engine);

    // Forget what has left the view: a thing seen again is noticed afresh.
    std::unordered_map<uint64_t, double> since;
    std::unordered_map<uint64_t, rd::Vec3> at;
    since.swap(inViewSince_);
    at.swap(lastSeenAt_);
    auto keep = [&](uint64_t id) {
        if (auto it = since.find(id); it != since.end()) inViewSince_.emplace(id, it->second);
    };

    // The ground: the tops of the pieces, and the pits between them once noticed.
    std::vector<bot::Ground> pieces;
    for (Obj* piece : seen.pieces)
        if (const rd::Collider* c = piece->object()->get<rd::Collider>()) {
            const rd::Rect b = c->bounds();
            // The piece's left end is a short ramp up to its top.
            const rd::Vec3 scale = piece->object()->localScale();
            pieces.push_back({b.x, b.right(), b.top(), 0.3f * std::fabs(scale.x), 0.6f * std::fabs(scale.y)});
        }
    std::sort(pieces.begin(), pieces.end(), [](const bot::Ground& a, const bot::Ground& b) { return a.left < b.left; });
    for (size_t i = 0; i < pieces.size(); ++i) {
        bot::Ground g = pieces[i];
        if (newcomer_ && g.left > view.right()) break;  // what lies past the screen is not known yet
        sight.ground.push_back(g);
        if (i + 1 == pieces.size()) break;
        const float next = pieces[i + 1].left;
        if (next <= g.right + 0.05f) continue;
        const uint64_t pit = pitKey(g.right);
        keep(pit);
        // A pit not yet noticed is, for all the newcomer knows, more ground.
        if (!noticed(pit, g.right <= view.right(), now)) sight.ground.push_back({g.right, next, g.top, 0, 0});
    }
    if (newcomer_ && !sight.ground.empty()) {
        bot::Ground& last = sight.ground.back();
        if (last.right < view.right()) sight.ground.push_back({last.right, view.right() + 100, last.top, 0, 0});
        else last.right = std::max(last.right, view.right() + 100);
    }
    std::sort(sight.ground.begin(), sight.ground.end(),
              [](const bot::Ground& a, const bot::Ground& b) { return a.left < b.left; });

    // What hurts, where it is heading, and which of it the bot has noticed.
    const float gravity = std::fabs(rd::Physics::gravity().y);
    // `wiped`: a gun block's opening clears it away (zombies, birds, fireballs
    // and the spikes that give way to fire).
    auto add = [&](const rd::SceneObject* o, bot::Threat::Kind kind, rd::Vec2 heading, bool wiped) {
        const rd::Collider* c = hurtingCollider(o);
        if (!c) return;
        const uint64_t id = o->id().serial;
        keep(id);
        const rd::Rect box = c->bounds();
        const rd::Vec3 here = o->position();
        if (auto was = at.find(id); was != at.end() && dt > 1e-6)
            heading = {float((here.x - was->second.x) / dt), float((here.y - was->second.y) / dt)};
        lastSeenAt_[id] = here;
        const bool inView = cam->inView(box);
        // The good player also minds what is just past the screen's right edge.
        const bool known = newcomer_ ? noticed(id, inView, now)
                                     : inView || (box.right() >= view.x && box.x <= view.right() + view.w);
        if (!known) return;
        const rd::RigidBody* body = o->get<rd::RigidBody>();
        const float pull = body && body->bodyType() == rd::BodyType::Dynamic ? gravity * body->gravityScale() : 0.0f;
        bot::Threat threat{id, kind, box, heading, pull};
        threat.damping = body && pull > 0 ? body->linearDamping() : 0.0f;
        threat.wiped = wiped;
        threat.shieldable = kind != bot::Threat::Hazard || !o->parent() || !o->parent()->get<CayThong>();
        sight.threats.push_back(threat);
        // The newcomer fires at any enemy it has noticed, the good player at
        // one about to come within reach of its shots.
        if (kind == bot::Threat::Zombie || kind == bot::Threat::Bird)
            if (newcomer_ ? inView : box.right() > p.x - 1 && box.x < p.x + kFireAhead) enemyInView = true;
    };
    for (zombieMove* z : seen.zombies) add(z->object(), bot::Threat::Zombie, {z->zombieSpeed, 0}, true);
    for (Bird* b : seen.birds) add(b->object(), bot::Threat::Bird, {b->birdSpeed, 0}, true);
    for (BossBird* b : seen.bossBirds) add(b->object(), bot::Threat::Bird, {-7, 0}, false);
    for (SpikeBase* spike : seen.spikes) add(spike->object(), bot::Threat::Spike, {0, 0}, spike->object()->get<Skipe>());
    for (CauLua1* f : seen.fireballs) {
        const rd::RigidBody* body = f->object()->get<rd::RigidBody>();
        add(f->object(), bot::Threat::Hazard, body ? body->velocity() : rd::Vec2{0, 0}, true);
    }
    for (FireBall* b : seen.balls) add(b->object(), bot::Threat::Hazard, {0, 0}, false);
    for (CayThong* t : seen.trees)
        if (const rd::SceneObject* pic = t->object()->find("Picture")) add(pic, bot::Threat::Hazard, {0, 0}, false);
    blocksInReach_.clear();
    for (questionBlock* b : seen.blocks) {
        const rd::SceneObject* o = b->object();
        const uint64_t id = o->id().serial;
        keep(id);
        const rd::Collider* c = o->get<rd::Collider>();
        const rd::Vec3 q = o->position();
        const rd::Rect box = c ? c->bounds() : rd::Rect{q.x - 0.5f, q.y - 0.5f, 1, 1};
        if (!noticed(id, cam->inView(box), now)) continue;
        // The good player weighs what a block is worth in its plans; the
        // newcomer jumps for one in reach when it can.
        if (newcomer_) blocksInReach_.push_back(q.xy());
        else sight.blocks.push_back({box, o->compareTag("block1")});
    }
    if (!newcomer_) watchShots(seen, sight, p);
    // The boss counts as an enemy in view for the newcomer's fire.
    if (const Boss* boss = Boss::bossCharater.get(); boss && boss->object()->activeInHierarchy() && newcomer_) {
        const uint64_t id = boss->object()->id().serial;
        keep(id);
        const rd::Vec3 b = boss->object()->position();
        if (noticed(id, cam->inView(rd::Rect{b.x - 1, b.y - 1, 2, 2}), now)) enemyInView = true;
    }
}

void Autoplay::watchShots(const Watched& seen, bot::Sight& sight, rd::Vec3 feet) {
    const int gun = rd::Settings::getInt(keys::kGunIndex);
    // A shot is the gun's that fired it: one that comes out just after a tap
    // with this gun in hand (a block opened or a won gun spent changes how
    // the flashes already out look). -1 when that is not known.
    std::unordered_map<uint64_t, int> firedWith;
    auto gunOf = [&](const rd::SceneObject* o, bool& fresh) {
        const uint64_t id = o->id().serial;
        auto was = shotsSeen_.find(id);
        fresh = was == shotsSeen_.end();
        const int with = !fresh ? was->second : frame_ - lastFire_ <= 2 && gunAtFire_ == gun ? gun : -1;
        firedWith.emplace(id, with);
        return with == gun && gun >= 0 && gun < kGunCount ? with : -1;
    };
    // A flash rides with the runner: where its hit area lies from the feet
    // is where every flash of this gun will lie, once it shows its own look
    // (a flash taken again from the pool opens with the last one's, and
    // some open with a wider first frame).
    flashOut_ = false;
    for (fireShowEff* f : seen.flashes) {
        bool fresh = false;
        const int with = gunOf(f->object(), fresh);
        std::optional<rd::Rect> box = hitBoxOf(f->object());
        if (!box || with < 0) continue;
        flashOut_ = true;
        if (!fresh) gunSeen_[size_t(with)].flash = rd::Rect{box->x - feet.x, box->y - feet.y, box->w, box->h};
    }
    // A flying shot goes straight on at its speed; one seen for the first
    // time left the muzzle a frame ago.
    for (FireFly* f : seen.flyingShots) {
        const rd::SceneObject* o = f->object();
        bool fresh = false;
        const int with = gunOf(o, fresh);
        std::optional<rd::Rect> box = hitBoxOf(o);
        if (!box) continue;
        const float speed = float(f->speed);
        sight.shots.push_back({*box, {speed, 0}});
        if (with < 0 || !fresh) continue;
        GunSeen& learnt = gunSeen_[size_t(with)];
        const float since = (speed - std::max(0.0f, PlayerMover::playerMove.get()->playerSpeed)) * float(kFrame);
        learnt.flying = rd::Rect{box->x - since - feet.x, box->y - feet.y, box->w, box->h};
        learnt.speed = speed;
    }
    shotsSeen_.swap(firedWith);
}

bot::Gun Autoplay::gunSeen(int gun) const {
    bot::Gun g;
    if (gun < 0 || gun >= kGunCount) return g;
    const GunSeen& seen = gunSeen_[size_t(gun)];
    if (seen.flash) {
        g.kind = bot::Gun::Flash;
        g.box = *seen.flash;
    } else if (seen.flying) {
        g.kind = bot::Gun::Flying;
        g.box = *seen.flying;
        g.speed = seen.speed;
    }
    return g;
}

void Autoplay::countOnGuns(bot::Sight& sight, int every) const {
    sight.gun = gunSeen(rd::Settings::getInt(keys::kGunIndex));
    sight.gun.every = every * kFrame;
    // A flash already out covers the time to the next tap.
    sight.gun.firstShot = sight.gun.kind == bot::Gun::Flash && flashOut_
                              ? 0
                              : double(std::max<int64_t>(1, lastFire_ + every - frame_)) * kFrame;
    // A won gun runs out of shots, a timed one out of time, and the equipped
    // gun comes back: the labels over the runner's head say when.
    const GameManager* gm = GameManager::_GameManager.get();
    if (!gm) return;
    const GunTime* counter = GunTime::thisGuntime.get();
    if (counter && activeInHierarchy(gm->obj1))
        sight.gunLasts = sight.gun.firstShot + (counter->ShotTime - 1) * sight.gun.every;
    if (activeInHierarchy(gm->objCountDown))
        sight.gunLasts = std::min(sight.gunLasts, (GunTimeSecond::counDownTime - 1) * GunTimeSecond::kStepSeconds);
    sight.then = gunSeen(gm->equipGun);
}

void Autoplay::jumpOrNot(const bot::Sight& sight, bool bossShown) {
    PlayerMover* pm = PlayerMover::playerMove.get();
    rd::SceneObject* runner = pm->object();
    const rd::Vec3 p = runner->position();
    // A flying gun flies while the jump is held: to the ceiling, over it all.
    const bool flying = gunFlies(rd::Settings::getInt(keys::kGunIndex)) && rd::Settings::getInt(keys::kCanFly) == 0;
    if (flying != holdingToFly_) {
        holdingToFly_ = flying;
        if (flying) {
            if (keyUpAt_[kJump] < 0 && pm->isGround) {
                press(kJump, 1 << 30);
                lastJump_ = frame_;
            } else {
                holdingToFly_ = false;
            }
        } else if (keyUpAt_[kJump] >= 0) {
            keyUpAt_[kJump] = frame_;  // let go at the next frame
        }
        return;
    }
    if (holdingToFly_) {
        // A press that did not lift off is let go, to press again.
        if (pm->isGround && frame_ - lastJump_ > 10) {
            keyUpAt_[kJump] = frame_;
            holdingToFly_ = false;
        }
        return;
    }
    const double clock = rd::Time::time();
    if (!pm->isGround || keyUpAt_[kJump] >= 0 || frame_ - lastJump_ < 8) {
        if (missing_ && *planned_ <= clock) {  // a missed jump that came too late even to be pressed
            ++missedJumps_;
            pressed();
        }
        return;
    }
    const rd::RigidBody* body = runner->get<rd::RigidBody>();
    bot::Runner me;
    me.feet = p.xy();
    me.speed = std::max(pm->playerSpeed, 0.0f);
    me.jumpSpeed = pm->playerJumpForce;
    me.gravity = std::fabs(rd::Physics::gravity().y) * (body ? body->gravityScale() : 1.0f);
    if (const GameManager* gm = GameManager::_GameManager.get()) me.lives = std::max(1, gm->life);
    // The good player counts on its shield while it lasts, and once it has
    // seen it, on the one a shield block would give.
    if (const PlayerGetGun* pick = PlayerGetGun::getGun.get(); pick && !newcomer_)
        if (const rd::SceneObject* circle = pick->obj.get(); circle && circle->activeInHierarchy())
            if (const rd::Collider* c = circle->get<rd::Collider>()) {
                const rd::Rect b = c->bounds();
                me.shield = shieldSeen_ = b.w / 2;
                me.shieldAt = shieldSeenAt_ = b.y + b.h / 2 - p.y;
            }

    // A press lifts the runner off on the frame after it.
    auto jumpIn = [&](double delay) { return bot::jumpAfter(sight, me, delay + kFrame); };
    bool jump = false;
    const bot::Outcome ground = bot::runOn(sight, me, 1.0);
    if (missing_) {
        // A missed jump is pressed when it was timed, whatever comes.
        jump = *planned_ <= clock + kFrame / 2;
    } else if (!ground.safe) {
        // The jump planned for this danger, while it still clears it;
        // otherwise a new plan: the middle of the first stretch of moments
        // from which a jump clears everything, the safest against what moves
        // otherwise than foreseen. With no such moment, the least harmful
        // jump when staying is fatal, when the harm is upon it, or when the
        // jump puts the harm off long enough to find a way past it later.
        if (planned_ && !jumpIn(std::max(0.0, *planned_ - clock)).safe) planned_.reset();
        if (!planned_) {
            // The press must come while the runner still stands; a touch on
            // the way may be taken to jump what comes after it.
            const double until = ground.endsAt < 1e8 ? ground.endsAt : ground.harmAt;
            const int frames = std::min(60, int(until / kFrame) - 2);
            // With a question block in sight, the first stretch that also
            // takes it, if there is one.
            Stretch any, withBlock;
            int best = 0;
            bot::Outcome bestOutcome = jumpIn(0);
            for (int k = 0; k <= frames; ++k) {
                const bot::Outcome o = k == 0 ? bestOutcome : jumpIn(k * kFrame);
                any.add(k, o.safe);
                withBlock.add(k, o.safe && o.block);
                if (o.betterThan(bestOutcome)) {
                    bestOutcome = o;
                    best = k;
                }
                if (any.over && (sight.blocks.empty() || withBlock.over)) break;
            }
            const Stretch& safe = withBlock.first >= 0 ? withBlock : any;
            const int first = safe.first, last = safe.last;
            if (first >= 0) planned_ = clock + (first + last) / 2 * kFrame;
            else if (bestOutcome.betterThan(ground) &&
                     (ground.fatal || ground.harmAt <= 4 * kFrame || bestOutcome.harmAt > ground.harmAt + kPutOff))
                planned_ = clock + best * kFrame;
            // The newcomer's jump to be missed is timed wrong here, and kept.
            if (planned_ && missBy_) {
                planned_ = std::max(clock, *planned_ + *missBy_);
                missing_ = true;
            }
        }
        jump = planned_ && *planned_ <= clock + kFrame / 2;
    } else {
        planned_.reset();
        // Up to a question block within reach, or (the good player) to the
        // boss's height when it hovers high so that the shots meet it, when
        // the jump is safe.
        bool up = !newcomer_ && bossShown && Boss::bossCharater.get()->object()->position().y > p.y + 2.5f;
        for (const rd::Vec2 q : blocksInReach_) {
            const float dx = q.x - p.x, lead = 0.25f * std::max(me.speed, 1.0f);
            if (dx > 0.2f && dx < 1.2f + lead && q.y > p.y + 0.8f && q.y < p.y + 3.2f) up = true;
        }
        if (up) {
            jump = jumpIn(0).safe;
        } else if (!sight.blocks.empty() && !ground.block) {
            const bot::Outcome o = jumpIn(0);
            jump = o.safe && o.block;
        }
    }
    if (!jump) return;
    press(kJump, 6);
    lastJump_ = frame_;
    ++jumps_;
    if (missing_) ++missedJumps_;
    pressed();
}

void Autoplay::pressed() {
    planned_.reset();
    missing_ = false;
    // Whether the next jump is the one in ten the newcomer misses, and by how much.
    missBy_.reset();
    if (newcomer_ && luck_() % kMissOneIn == 0) {
        const double by = kMissByAtLeast + (kMissByAtMost - kMissByAtLeast) * double(luck_() % 1001) / 1000.0;
        missBy_ = luck_() % 2 ? by : -by;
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
    out.number("botJumps", jumps_);
    out.number("botMissedJumps", missedJumps_);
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
