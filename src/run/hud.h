// The run's numbers on screen: the head-up display's labels (and the pause
// that comes by itself when the window loses the focus), the best-score
// keeper that stores a new best as the run passes it (and starts the map
// change every 34.5 s), and the injury overlay that hides itself.
#pragma once

#include <string>

#include "platform/behaviour.h"
#include "platform/ui.h"
#include "run/keys.h"

namespace rundown {

class UIManager : public rd::Behaviour {
public:
    rd::Ref<rd::TextLabel> distanceAchivedTxt;
    rd::Ref<rd::TextLabel> youKillTxt;
    rd::Ref<rd::TextLabel> youRanTxt;
    rd::Ref<rd::TextLabel> coinAchive;
    rd::Ref<rd::TextLabel> achived;
    rd::Ref<rd::TextLabel> zero;
    int temp = 0;
    // The results panel's own copy of the kills (the head-up display's stays in view too).
    rd::Ref<rd::TextLabel> resultKillTxt;
    // The results panel's coins earned in the run.
    rd::Ref<rd::TextLabel> resultCoinTxt;
    static inline rd::Ref<UIManager> _UIManager;  // set on creation

    void SetDistanceAchived(int value);
    void SetYouKill(int value);
    void SetYouRan(int value);
    void SetConAchived(int value);
    void SetRunCoins(int value);

    static void describe(rd::Describe<UIManager>& d) {
        d.field("distanceAchivedTxt", &UIManager::distanceAchivedTxt)
            .field("youKillTxt", &UIManager::youKillTxt)
            .field("youRanTxt", &UIManager::youRanTxt)
            .field("coinAchive", &UIManager::coinAchive)
            .field("achived", &UIManager::achived)
            .field("zero", &UIManager::zero)
            .field("resultKillTxt", &UIManager::resultKillTxt)
            .field("resultCoinTxt", &UIManager::resultCoinTxt)
            .op("SetDistanceAchived", &UIManager::SetDistanceAchived)
            .op("SetYouKill", &UIManager::SetYouKill)
            .op("SetYouRan", &UIManager::SetYouRan)
            .op("SetConAchived", &UIManager::SetConAchived)
            .op("SetRunCoins", &UIManager::SetRunCoins);
    }

protected:
    void onCreate() override;
    void update() override;

private:
    // The window losing the focus or the app going to the background pauses a
    // run that is going, as the pause button does, and saves the store; coming
    // back leaves it paused.
    void watchFocus();
    bool hadFocus = true;
    uint64_t backgroundsSeen = 0;
};

class ScoreManager : public rd::Behaviour {
public:
    int score = 0;
    int coin = 0;
    rd::Ref<rd::SceneObject> ChangeMapEff;
    rd::Ref<rd::SceneObject> newRecode;
    rd::Ref<rd::SceneObject> obj;
    static inline rd::Ref<ScoreManager> scoreMan;  // set on the first frame
    // Seconds of play between map changes.
    static constexpr double kChangeEvery = 34.5;
    // Seconds before a change from which the art it shows is made ready.
    static constexpr double kPrepareAhead = 4.0;
    // Seconds of play until the next map change.
    double untilChange = kChangeEvery;
    // The results panel's note of a run played below full speed: shown with
    // the speed while the run is one.
    rd::Ref<rd::SceneObject> speedNote;
    rd::Ref<rd::TextLabel> speedText;
    // The slowest game speed the run has played at (percent): a run that
    // went below full speed once keeps its best apart from the full-speed one.
    int runSpeed = 100;
    // Where this run's best is kept.
    std::string bestKey() const { return keys::highScoreAt(runSpeed); }
    bool changeComing() const { return untilChange <= kPrepareAhead; }

    void saveHighScore(int highScore);
    void Change1();
    // Every save renames a file into place and logs a line: while a run beats
    // the best, the best is written to the store at once but saved at most
    // this often (seconds of real time), and at once when the run stands still.
    static constexpr double kSaveBestEvery = 1.0;

    static void describe(rd::Describe<ScoreManager>& d) {
        d.field("score", &ScoreManager::score)
            .field("coin", &ScoreManager::coin)
            .field("ChangeMapEff", &ScoreManager::ChangeMapEff)
            .field("newRecode", &ScoreManager::newRecode)
            .field("obj", &ScoreManager::obj)
            .field("speedNote", &ScoreManager::speedNote)
            .field("speedText", &ScoreManager::speedText)
            .op("saveHighScore", &ScoreManager::saveHighScore)
            .op("Change1", &ScoreManager::Change1);
    }

protected:
    void onFirstFrame() override;
    void update() override;

private:
    [[maybe_unused]] bool check = false;
    // Raises the stored best to the run's distance; true when it rose.
    bool keepBest();
    // Follows the game speed: a slower one than the run had moves its best to that speed's key.
    void followSpeed();
    void saveBest();
    bool bestUnsaved = false;
    double bestSavedAt = -kSaveBestEvery;
};

class InjuryImg : public rd::Behaviour {
public:
    bool check = false;
    // With calmer flashes the overlay rises and fades gently, at this share of its strength.
    static constexpr float kCalmStrength = 0.25f;
    static void describe(rd::Describe<InjuryImg>& d) { d.field("check", &InjuryImg::check); }

protected:
    void onCreate() override;
    void update() override;

private:
    void calm();
    rd::Color own;
};

// With calmer flashes, a picture (an interface image) that comes in over
// `seconds` of real time rather than at once: the frozen world's dimming.
class CalmFadeIn : public rd::Behaviour {
public:
    float seconds = 0.25f;
    static void describe(rd::Describe<CalmFadeIn>& d) { d.field("seconds", &CalmFadeIn::seconds); }

protected:
    void onCreate() override;
    void onActivate() override;
    void update() override;

private:
    void show();
    rd::Color own;
    double shownFor = 0;
};

// A full-screen picture that fades out over `seconds` of real time once
// shown, then hides itself: what is left of a map change with calmer flashes.
class FadeOut : public rd::Behaviour {
public:
    float seconds = 0.5f;
    static void describe(rd::Describe<FadeOut>& d) { d.field("seconds", &FadeOut::seconds); }

protected:
    void onActivate() override;
    void update() override;

private:
    double shownFor = 0;
};

}  // namespace rundown
