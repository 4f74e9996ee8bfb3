#include "run/hud.h"

#include <algorithm>
#include <cmath>

#include "platform/animation.h"
#include "platform/sprite.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "options/options.h"

namespace rundown {

namespace {
void show(const rd::Ref<rd::TextLabel>& label, int value) {
    if (rd::TextLabel* t = label.get()) t->setText(std::to_string(value));
}
}  // namespace

void UIManager::SetDistanceAchived(int value) { show(distanceAchivedTxt, value); }
void UIManager::SetYouKill(int value) {
    show(youKillTxt, value);
    show(resultKillTxt, value);
}
void UIManager::SetYouRan(int value) { show(youRanTxt, value); }
void UIManager::SetConAchived(int value) { showNumber(coinAchive, value); }
void UIManager::SetRunCoins(int value) { show(resultCoinTxt, value); }

void UIManager::onCreate() {
    _UIManager = this;
    if (rd::Engine* engine = rd::Engine::current()) backgroundsSeen = engine->backgroundCount();
}

void UIManager::watchFocus() {
    // Losing the keyboard focus or going to the background (which saves by
    // itself) both pause a run in play.
    const bool focus = rd::Input::hasFocus();
    rd::Engine* engine = rd::Engine::current();
    const uint64_t backgrounds = engine ? engine->backgroundCount() : 0;
    const bool wentAway = backgrounds != backgroundsSeen;
    backgroundsSeen = backgrounds;
    if (focus == hadFocus && !wentAway) return;
    hadFocus = focus;
    if (focus && !wentAway) return;
    GameManager* gm = GameManager::_GameManager.get();
    // Not over the pause panel, the shop or the results: there the world
    // stands still already, and only the store needs to reach the disk. A
    // runner in the dying window is paused like any other.
    if (gm && !activeInHierarchy(gm->deadPdanel) && !activeInHierarchy(gm->pausePanel) &&
        !activeInHierarchy(gm->ShopCanvas))
        gm->PauseQuietly();
    else rd::Settings::saveDurable();
}

void UIManager::update() {
    watchFocus();
    // Leading zeros fill the watched label up to three digits; rebuilt only
    // when its length changes.
    rd::TextLabel* watched = achived.get();
    if (!watched) return;
    int n = static_cast<int>(watched->text.size());
    if (n == temp) return;
    temp = n;
    if (rd::TextLabel* z = zero.get())
        z->setText(n >= 3 ? std::string() : std::string(static_cast<size_t>(3 - n), '0'));
}

void ScoreManager::saveHighScore(int highScore) {
    rd::Settings::setInt(keys::kHighScore, highScore);
    rd::Settings::save();
    bestUnsaved = false;
    bestSavedAt = rd::Time::unscaledTime();
}

bool ScoreManager::keepBest() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm || score >= gm->distanceAchived) return false;
    score = gm->distanceAchived;
    rd::Settings::setInt(bestKey(), score);
    return true;
}

void ScoreManager::saveBest() {
    rd::Settings::setInt(bestKey(), score);
    rd::Settings::save();
    bestUnsaved = false;
    bestSavedAt = rd::Time::unscaledTime();
}

void ScoreManager::followSpeed() {
    const int speed = options::get(options::kGameSpeed);
    if (speed < runSpeed) {
        // What the run reached at full speed stays in the full-speed best;
        // from here on it counts against the best at its new speed.
        if (bestUnsaved) saveBest();
        runSpeed = speed;
        score = rd::Settings::getInt(bestKey());
    }
    if (rd::TextLabel* t = speedText.get(); t && runSpeed < 100) {
        const std::string note = std::to_string(runSpeed) + "% SPEED";
        if (t->text != note) t->setText(note);
    }
    if (rd::SceneObject* note = speedNote.get(); note && note->activeSelf() != (runSpeed < 100))
        note->setActive(runSpeed < 100);
}

void ScoreManager::Change1() {
    untilChange = kChangeEvery;
    if (rd::SceneObject* eff = ChangeMapEff.get()) eff->setActive(true);
}

void ScoreManager::onFirstFrame() {
    scoreMan = this;
    runSpeed = 100;
    score = rd::Settings::getInt(keys::kHighScore);
    followSpeed();
    repeat(&ScoreManager::Change1, kChangeEvery, kChangeEvery);
}

void ScoreManager::update() {
    followSpeed();
    untilChange -= rd::Time::deltaTime();
    // The effect's first picture covers the screen: made ready before it shows.
    if (changeComing())
        if (rd::SceneObject* eff = ChangeMapEff.get(); eff && !eff->activeSelf())
            if (const rd::SpriteRenderer* r = eff->get<rd::SpriteRenderer>()) {
                const rd::Animator* a = eff->get<rd::Animator>();
                r->prepare(a ? a->startingSprite() : nullptr);
            }
    if (keepBest()) bestUnsaved = true;
    if (!bestUnsaved) return;
    // A run that stopped (a death, a pause, the results, a frozen world) saves
    // what it reached at once; one still going, once a second.
    GameManager* gm = GameManager::_GameManager.get();
    const bool stopped = !gm || gm->life <= 0 || rd::Time::timeScale() == 0;
    if (stopped || rd::Time::unscaledTime() - bestSavedAt >= kSaveBestEvery) saveBest();
}

void InjuryImg::onCreate() {
    if (const rd::SpriteRenderer* r = object()->get<rd::SpriteRenderer>()) own = r->color;
}

void InjuryImg::calm() {
    rd::SpriteRenderer* r = object()->get<rd::SpriteRenderer>();
    if (!r) return;
    rd::Color c = own;
    if (options::get(options::kCalmFlashes) == 1) {
        // Up in a tenth of a second, down over the rest of the overlay's time.
        const rd::Animator* a = object()->get<rd::Animator>();
        const double t = a ? a->stateTime() : 0;
        const double rise = t < 0.1 ? t / 0.1 : std::max(0.0, 1 - (t - 0.1) / 0.2);
        c.a = static_cast<uint8_t>(std::lround(own.a * kCalmStrength * rise));
    }
    if (r->color.a != c.a) r->color = c;
}

void InjuryImg::update() {
    calm();
    if (!check) return;
    check = false;
    object()->setActive(false);
}

void CalmFadeIn::onCreate() {
    if (const rd::Image* img = object()->get<rd::Image>()) own = img->color;
}

void CalmFadeIn::onActivate() {
    shownFor = 0;
    show();
}

void CalmFadeIn::update() {
    shownFor += rd::Time::unscaledDeltaTime();
    show();
}

void CalmFadeIn::show() {
    rd::Image* img = object()->get<rd::Image>();
    if (!img) return;
    rd::Color c = own;
    if (options::get(options::kCalmFlashes) == 1 && seconds > 0 && shownFor < seconds)
        c.a = static_cast<uint8_t>(std::lround(own.a * shownFor / seconds));
    if (img->color.a != c.a) img->setColor(c);
}

void FadeOut::onActivate() { shownFor = 0; }

void FadeOut::update() {
    shownFor += rd::Time::unscaledDeltaTime();
    const double left = seconds > 0 ? 1 - shownFor / seconds : 0;
    if (left <= 0) {
        object()->setActive(false);
        return;
    }
    if (rd::SpriteRenderer* r = object()->get<rd::SpriteRenderer>())
        r->color.a = static_cast<uint8_t>(std::lround(255 * left));
}

}  // namespace rundown
