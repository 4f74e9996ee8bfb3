// The player of --autoplay: it looks at what is in view, as a player does,
// and acts only through the controls a person uses (taps on the menus' and
// panels' buttons, the jump and fire keys), never by changing the game's
// state. It fires at enemies ahead, jumps pits, zombies, spikes and hazards it
// sees coming, takes question blocks within reach, fights the boss, and
// retries on the results panel, so a long run covers many runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/input.h"

namespace rundown {

class Autoplay : public rd::System {
public:
    explicit Autoplay(bool bossMode) : boss_(bossMode) {}
    void input() override;

    // What it did, for --print-state.
    void describe(rd::StateWriter& out) const;

    static Autoplay* current();
    static void install(rd::Engine& engine, const rd::AppOptions& options);
    static void uninstall(rd::Engine& engine);

private:
    void menus(const std::string& scene);
    void shop();
    // A gun stronger against the boss that is owned or affordable, or -1.
    int upgrade() const;
    static constexpr int kShopPriceGuess = 800;  // the dearest gun it looks at
    void run();
    bool tap(const std::string& path);
    void press(rd::Key key, int frames);
    void release();

    bool boss_;
    bool chose_ = false;       // the mode has been chosen on the new-game panel this visit
    int64_t frame_ = 0;
    int64_t tapUpAt_ = -1;     // the frame the finger on a button lifts
    rd::Vec2 tapAt_;
    int64_t keyUpAt_[2] = {-1, -1};  // jump, fire
    int64_t lastJump_ = -1000, lastFire_ = -1000;
    int64_t resultsSince_ = -1;
    bool retried_ = false;
    int shopSteps_ = 0;
    int64_t firstRunObjects_ = -1, lastRunObjects_ = -1;  // objects as a run starts
    int64_t mostObjects_ = 0;
    bool bossWasShown_ = false;
    int64_t bossKills_ = 0;
    int64_t lowestBossHealth_ = 1000;
    int64_t bossCoins_ = 0;
    int coinsBefore_ = 0;
    int64_t rssFirstRun_ = 0, rssSecondRun_ = 0;
    bool revealShown_ = false, shieldShown_ = false;
    std::optional<int> startCoins_;  // the purse when the bot began
    // The longest wait between two frames as a player sees it (wall clock),
    // outside a scene's first frames, and when it came.
    void timeFrame(rd::Engine& e);
    rd::Ref<rd::SceneObject> sceneMark_;
    int framesInScene_ = 0;
    double lastFrameAt_ = 0, longestGap_ = 0, longestGapAt_ = 0;
    // Counts over the whole session.
    int64_t runs_ = 0, deaths_ = 0, retries_ = 0, kills_ = 0, blocks_ = 0, runKills_ = 0;
};

}  // namespace rundown
