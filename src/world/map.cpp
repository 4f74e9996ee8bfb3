#include "world/map.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_players.h"
#include "enemies/birds.h"
#include "enemies/zombies.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "run/common.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "options/options.h"

namespace rundown {

namespace {
constexpr int kAllLayers = -1;
// As a bit mask, -1025 has every bit set except bit 10 (value 1024).
constexpr int kAllButLayer10 = -1025;

void setCullingMask(int mask) {
    if (rd::Camera* cam = rd::Camera::main()) cam->cullingMask = mask;
}

// The recharge gauge's canvas goes under the frozen world's panel and back.
void setGaugeLayer(const char* layer) {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm) return;
    if (rd::SceneObject* gauge = gm->obj3.get())
        if (rd::Canvas* canvas = gauge->getInChildren<rd::Canvas>(true)) canvas->setSortingLayer(layer);
}

// The zombie release points a piece carries short of `x`, put away for good.
void withoutReleasePointsBefore(rd::SceneObject& piece, float x) {
    for (rd::SceneObject* child : piece.children())
        if (child->get<InstantiateZombie>() && child->position().x < x) child->setActive(false);
}

}  // namespace

void Demo::onCreate() {
    mapDemo = this;
    if (mapobj.size() < 2 || addValue.size() < 2) return;
    if (firstPit.size() >= 2) {
        startCentre_ = screenToWorld(static_cast<float>(rd::Screen::width()) / 2, 0).x;
        firstPitAt_ = startCentre_ + rd::Random::range(firstPit[0], firstPit[1]);
    }
    rd::Vec3 start{screenToWorld(-200, 0).x, screenToWorld(0, -100).y, 0};
    obj = rd::clone(mapobj[0], start);
    rd::SceneObject* first = obj.get();
    if (first) {
        if (rd::SceneObject* spikes = first->find("Skipe")) spikes->setActive(false);
        if (firstPitAt_) withoutReleasePointsBefore(*first, startCentre_ + quietFor);
    }
    a = 0;
    GenMap();
    // The runner lands on the first piece or on the one after it, depending on
    // the screen's shape: the start is clear of spikes on both, so that none
    // meets it before the player has had a second to see it coming.
    if (rd::SceneObject* second = obj.get(); second && second != first)
        if (rd::SceneObject* spikes = second->find("Skipe")) spikes->setActive(false);
    for (int i = 1; i < 10; ++i) GenMap();
    indexMap1 = rd::Random::range(0, 5);
    // The run's theme shows from its first frame: the background the scene
    // starts with is neither drawn nor made for a frame it does not last.
    for (size_t i = 0; i < backGround.size(); ++i) setActive(backGround[i], static_cast<int>(i) == indexMap1);
    DrawWeather();
    upcoming = rd::Random::range(0, 5);
}

int Demo::takeNextTheme() {
    const int drawn = upcoming;
    upcoming = rd::Random::range(0, 5);
    return drawn;
}

void Demo::prepareNextTheme() {
    if (upcoming == indexMap1) return;
    const size_t next = static_cast<size_t>(upcoming);
    if (next < backGround.size())
        if (rd::SceneObject* bg = backGround[next].get())
            if (const rd::SpriteRenderer* r = bg->getInChildren<rd::SpriteRenderer>(true)) r->prepare();
    for (const rd::Ref<rd::SceneObject>& piece : newestOfKind)
        if (rd::SceneObject* o = piece.get())
            if (const MapSprite* m = o->get<MapSprite>(); m && next < m->mapBlock.size())
                if (const rd::SpriteRenderer* r = m->spr.get()) r->prepare(m->mapBlock[next]);
}

namespace {
// Where a map piece's ground ends on the right.
float rightEnd(const rd::SceneObject& piece) {
    const rd::Collider* c = piece.get<rd::Collider>();
    return c ? c->bounds().right() : piece.position().x;
}
}  // namespace

float Demo::nextStart(const rd::SceneObject& last, float partStep) {
    const float x = last.position().x + partStep;
    if (!firstPitAt_) return x;
    const float end = rightEnd(last);
    if (!firstPitLaid_) {
        // Before the first pit the pieces meet. The piece that reached its
        // place was pulled back to end there (see GenMap): the pit opens.
        if (end < *firstPitAt_ - 0.01f) return std::min(x, end);
        firstPitLaid_ = true;
        return end + firstPitWidth;
    }
    const float gap = x - end;
    if (gap <= firstPitWidth) return x;
    const float from = end - startCentre_ - pitsWidenFrom;
    const float grown = pitsWidenOver > 0 ? std::clamp(from / pitsWidenOver, 0.0f, 1.0f) : from >= 0 ? 1.0f : 0.0f;
    return end + firstPitWidth + (gap - firstPitWidth) * grown;
}

void Demo::GenMap() {
    rd::SceneObject* last = obj.get();
    if (!last || mapobj.size() < 2 || addValue.size() < 2) return;
    index = rd::Random::range(0, 2);
    const bool beforeFirstPit = firstPitAt_ && !firstPitLaid_ && rightEnd(*last) < *firstPitAt_ - 0.01f;
    float x = nextStart(*last, addValue[static_cast<size_t>(a)] * last->localScale().x);
    float bottom = screenToWorld(0, 0).y;
    float y = rd::Random::range(bottom - 0.5f, bottom);
    rd::SceneObject* piece = rd::clone(mapobj[static_cast<size_t>(index)], {x, y, 0});
    if (!piece) return;
    obj = piece;
    piece->setLocalScale({static_cast<float>(rd::Random::range(2, 5)), object()->localScale().y, 0});
    // The opening's ground carries no spikes, and the piece that reaches past
    // the first pit's place ends there: it overlaps the one before it instead.
    if (beforeFirstPit) {
        if (rd::SceneObject* spikes = piece->find("Skipe")) spikes->setActive(false);
        if (const float over = rightEnd(*piece) - *firstPitAt_; over > 0) piece->setPosition({x - over, y, 0});
    }
    if (firstPitAt_) withoutReleasePointsBefore(*piece, startCentre_ + quietFor);
    a = index;
    if (newestOfKind.size() < mapobj.size()) newestOfKind.resize(mapobj.size());
    newestOfKind[static_cast<size_t>(index)] = piece;
}

void Demo::DrawWeather() {
    // A 1 means dry weather on any map; otherwise map 3 gets snow and the others rain.
    int w = rd::Random::range(0, 2);
    if (w == 1) {
        setActive(rain, false);
        setActive(snow, false);
    } else if (indexMap1 == 3) {
        setActive(rain, false);
        setActive(snow, true);
        if (rd::ParticleEmitter* p = snowPar.get()) p->play();
    } else {
        setActive(snow, false);
        setActive(rain, true);
        if (rd::ParticleEmitter* p = rainPar.get()) p->play();
    }
}

void Demo::update() {
    for (size_t i = 0; i < backGround.size(); ++i) setActive(backGround[i], static_cast<int>(i) == indexMap1);
    // From a few seconds before a change until its effect, which runs on with
    // the world frozen, shows the new theme.
    if (const ScoreManager* score = ScoreManager::scoreMan.get()) {
        const rd::SceneObject* effect = score->ChangeMapEff.get();
        if (score->changeComing() || (effect && effect->activeInHierarchy())) prepareNextTheme();
    }
    // One piece per pace step does not keep up with a runner that gets ever
    // faster: the next piece is also laid whenever the newest one ends within
    // a screen width of the view's right edge, so the ground never ends in view.
    rd::Camera* cam = rd::Camera::main();
    if (!cam) return;
    rd::Rect view = cam->viewRect();
    for (int guard = 0; guard < 8 && newestEnd() < view.right() + view.w; ++guard) GenMap();
}

float Demo::newestEnd() const {
    rd::SceneObject* last = obj.get();
    if (!last || addValue.size() < 2 || a < 0 || static_cast<size_t>(a) >= addValue.size()) return 1e30f;
    return last->position().x + addValue[static_cast<size_t>(a)] * last->localScale().x;
}

void MapSprite::update() {
    // The sprite is touched only when the map index has changed.
    if (index == Demo::indexMap1) return;
    index = Demo::indexMap1;
    if (rd::SpriteRenderer* r = spr.get(); r && index >= 0 && index < static_cast<int>(mapBlock.size()))
        r->setSprite(mapBlock[static_cast<size_t>(index)]);
}

void Obj::update() {
    // Left behind by 40 units: with the screen's left edge at 30, the object is destroyed once x
    // is below -10.
    if (object()->position().x < screenToWorld(0, 0).x - 40) rd::destroy(object());
}

void Move_lop1::onFirstFrame() { MyRenderer = object()->get<rd::SpriteRenderer>(); }

void Move_lop1::update() {
    rd::SpriteRenderer* r = MyRenderer.get();
    rd::Material* m = r ? r->sharedMaterial() : nullptr;
    if (!m) return;
    double t = rd::Time::time() * speed;
    // Keeps only the fraction, so 12.3 becomes 0.3 and the offset stays between 0 and 1 however
    // long the game runs.
    m->setTextureOffset("_MainTex", {static_cast<float>(t - std::floor(t)), 0});
}

void ChangeMap::onCreate() {
    GameManager* gm = GameManager::_GameManager.get();
    rd::SceneObject* character = gm ? gm->obj.get() : nullptr;
    // GameManager publishes itself only on its first frame, so the mover's own reference serves as
    // a fallback.
    if (!character)
        if (PlayerMover* pm = PlayerMover::playerMove.get()) character = pm->object();
    flash = character ? character->find("flash_1_0") : nullptr;
    setActive(flash, false);
}

void ChangeMap::onActivate() {
    // The option as the change begins holds to its end.
    calm = options::get(options::kCalmFlashes) == 1;
    if (!calm) return;
    if (rd::Animator* a = object()->get<rd::Animator>()) a->playFromStart("calm");
    update();
}

void ChangeMap::update() {
    if (!calm) return;
    const rd::Animator* a = object()->get<rd::Animator>();
    rd::SpriteRenderer* r = object()->get<rd::SpriteRenderer>();
    if (!a || !r) return;
    const double t = a->stateTime();
    const double shown = calmFadeIn > 0 ? std::min(1.0, t / calmFadeIn) : 1.0;
    r->color.a = static_cast<uint8_t>(std::lround(255 * shown));
}

void ChangeMap::DiaBay() {
    setActive(flash, true);
    // Calm, the glow round the runner stands still rather than pulse.
    if (rd::SceneObject* f = flash.get())
        if (rd::Animator* a = f->get<rd::Animator>()) a->setEnabled(!calm);
    Sfx::play(sound::kMapChange);
}

void ChangeMap::Toan() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm || gm->life == 0) return;
    setGaugeLayer("Default");
    setCullingMask(kAllButLayer10);
    if (rd::SceneObject* character = gm->obj.get()) {
        rd::Vec3 p = character->position();
        if (rd::Physics::overlapCircle(p.xy(), 0.15f, rd::LayerMask::of({"Mep1"})))
            character->setPosition({p.x + 7, p.y + 2.3f, 0});
    }
    hideAllCarrying<zombieMove>();
    hideAllCarrying<CauLua1>();
    hideAllCarrying<Skipe>();
    hideAllCarrying<Bird>();
    GameManager::setPlayTimeScale(0);
    // Calm, the cover hides the world whole: no dimming comes over it.
    if (!calm) setActive(gm->transparentPanel, true);
}

void ChangeMap::ChangeFinish() {
    setActive(flash, false);
    Demo* map = Demo::mapDemo.get();
    randomValue = map ? map->takeNextTheme() : rd::Random::range(0, 5);
    if (randomValue != Demo::indexMap1) Demo::indexMap1 = randomValue;
    if (map) map->DrawWeather();
    setCullingMask(kAllLayers);
    setGaugeLayer("Canvas");
    GameManager* gm = GameManager::_GameManager.get();
    if (gm) setActive(gm->transparentPanel, false);
    if (calm) setActive(veil, true);
    object()->setActive(false);
    if (!gm) return;
    if (gm->life != 0) {
        GameManager::setPlayTimeScale(1);
    } else {
        setActive(gm->hideAfterDie, false);
        setActive(gm->deadPdanel, true);
        GameManager::setPlayTimeScale(0);
    }
}

void Demo2::onFirstFrame() { anim = object()->get<rd::Animator>(); }

void Demo2::CaiGi() {
    if (rd::Animator* a = anim.get()) a->setEnabled(false);
}

// Hides layer 10 just as Toan does; ChangeFinish sets the mask back to all layers.
void Flash::StartChange() { setCullingMask(kAllButLayer10); }

}  // namespace rundown
