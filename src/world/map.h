// The ground and the look of the world: map pieces laid one after another to
// the right and removed far behind the view, the five themes with their
// backgrounds and weather, the scrolling backdrop, and the map-change effect
// that freezes the world, clears the enemies and draws a new theme.
#pragma once

#include <optional>
#include <vector>

#include "platform/animation.h"
#include "platform/assets.h"
#include "platform/behaviour.h"
#include "platform/particles.h"
#include "platform/sprite.h"

namespace rundown {

class Demo : public rd::Behaviour {
public:
    static inline int indexMap1 = 0;
    std::vector<const rd::Template*> mapobj;
    std::vector<float> addValue;
    int index = 0;
    int a = 0;
    int b = 0;
    std::vector<rd::Ref<rd::SceneObject>> backGround;
    rd::Ref<rd::SceneObject> obj;
    static inline rd::Ref<Demo> mapDemo;  // set on creation
    rd::Ref<rd::SceneObject> rain, snow;
    rd::Ref<rd::ParticleEmitter> rainPar, snowPar;
    // The opening (none when `firstPit` is empty). Distances are world units
    // ahead of the view's centre at the start. The ground runs without a pit
    // up to the first one, drawn from the seed between the two distances of
    // `firstPit`; pits are `firstPitWidth` wide up to `pitsWidenFrom`, then
    // widen to the pieces' own gaps over the next `pitsWidenOver` units.
    std::vector<float> firstPit;
    float firstPitWidth = 1.5f;
    float pitsWidenFrom = 0;
    float pitsWidenOver = 0;
    // No zombie release point lies less than `quietFor` ahead: a zombie let
    // out on the first ground would meet the runner while the player is
    // still reading the hints.
    float quietFor = 0;

    void GenMap();
    // Rain or snow with the theme, or dry.
    void DrawWeather();
    // Where the piece after the newest one would start.
    float newestEnd() const;
    // The theme the coming map change draws: each draw is made one change
    // ahead, so that the next theme's art is made ready while this one plays
    // (a draw repeats the current theme one time in five, as ever).
    int nextTheme() const { return upcoming; }
    // Hands out the drawn theme and draws the one after it.
    int takeNextTheme();

    static void describe(rd::Describe<Demo>& d) {
        d.field("mapobj", &Demo::mapobj)
            .field("addValue", &Demo::addValue)
            .field("index", &Demo::index)
            .field("a", &Demo::a)
            .field("b", &Demo::b)
            .field("backGround", &Demo::backGround)
            .field("rain", &Demo::rain)
            .field("snow", &Demo::snow)
            .field("rainPar", &Demo::rainPar)
            .field("snowPar", &Demo::snowPar)
            .field("firstPit", &Demo::firstPit)
            .field("firstPitWidth", &Demo::firstPitWidth)
            .field("pitsWidenFrom", &Demo::pitsWidenFrom)
            .field("pitsWidenOver", &Demo::pitsWidenOver)
            .field("quietFor", &Demo::quietFor)
            .op("GenMap", &Demo::GenMap);
    }
    // Where the first pit opens, once drawn (none without an opening).
    std::optional<float> firstPitAt() const { return firstPitAt_; }

protected:
    void onCreate() override;
    void update() override;

private:
    // The next theme's background and ground pictures, made off the frame.
    void prepareNextTheme();
    int upcoming = 0;
    // Where the next piece starts: the pieces' own step, but end to end up
    // to the first pit and with narrower pits after it.
    float nextStart(const rd::SceneObject& last, float partStep);
    std::optional<float> firstPitAt_;
    float startCentre_ = 0;
    bool firstPitLaid_ = false;
    // The newest piece of each kind in `mapobj` (the kinds draw different pictures).
    std::vector<rd::Ref<rd::SceneObject>> newestOfKind;
};

// On each map piece: takes the current theme's picture.
class MapSprite : public rd::Behaviour {
public:
    rd::Ref<rd::SpriteRenderer> spr;
    std::vector<const rd::Sprite*> mapBlock;
    int index = -1;
    static void describe(rd::Describe<MapSprite>& d) {
        d.field("spr", &MapSprite::spr).field("mapBlock", &MapSprite::mapBlock).field("index", &MapSprite::index);
    }

protected:
    void update() override;
};

// On each map piece: removes it once it is 40 units behind the view.
class Obj : public rd::Behaviour {
public:
    int mapBlockIndex = 0;
    static inline rd::Ref<Obj> mapbloc;
    static void describe(rd::Describe<Obj>& d) { d.field("mapBlockIndex", &Obj::mapBlockIndex); }

protected:
    void onCreate() override { mapbloc = this; }
    void update() override;
};

// On a backdrop layer: scrolls its material's texture with scaled time.
class Move_lop1 : public rd::Behaviour {
public:
    float speed = 0.02f;
    static void describe(rd::Describe<Move_lop1>& d) { d.field("speed", &Move_lop1::speed); }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    rd::Ref<rd::SpriteRenderer> MyRenderer;
};

class ChangeMap : public rd::Behaviour {
public:
    rd::Ref<rd::SceneObject> flash;
    static inline rd::Ref<ChangeMap> changeMap;
    int randomValue = 0;
    // With calmer flashes: the change plays its "calm" state, whose cover
    // fades in over `calmFadeIn` seconds instead of wiping across, and
    // `veil` fades the new theme in after it.
    rd::Ref<rd::SceneObject> veil;
    float calmFadeIn = 0.4f;

    void DiaBay();
    void Toan();
    void ChangeFinish();

    static void describe(rd::Describe<ChangeMap>& d) {
        d.field("flash", &ChangeMap::flash)
            .field("randomValue", &ChangeMap::randomValue)
            .field("veil", &ChangeMap::veil)
            .field("calmFadeIn", &ChangeMap::calmFadeIn)
            .op("DiaBay", &ChangeMap::DiaBay)
            .op("Toan", &ChangeMap::Toan)
            .op("ChangeFinish", &ChangeMap::ChangeFinish);
    }

protected:
    void onCreate() override;
    void onActivate() override;
    void update() override;

private:
    bool calm = false;
};

class Demo2 : public rd::Behaviour {
public:
    void CaiGi();
    static void describe(rd::Describe<Demo2>& d) { d.op("CaiGi", &Demo2::CaiGi); }

protected:
    void onFirstFrame() override;

private:
    rd::Ref<rd::Animator> anim;
};

class Flash : public rd::Behaviour {
public:
    // Named by the design; no scene binds it and no code calls it.
    void StartChange();
    static void describe(rd::Describe<Flash>& d) { d.op("StartChange", &Flash::StartChange); }
};

}  // namespace rundown
