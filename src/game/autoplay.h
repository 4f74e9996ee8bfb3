// The player of --autoplay: it looks at what is in view, as a player does,
// and acts only through the controls a person uses (taps on the menus' and
// panels' buttons, the jump and fire keys), never by changing the game's
// state. It fires at enemies, and jumps pits, zombies, spikes and hazards it
// sees coming, timing each jump in the middle of the moments from which it
// clears them all (birds and balls overhead included, see autoplay_sight.h);
// it takes question blocks within reach and retries on the results panel, so
// a long run covers many runs.
//
// It plays at one of two skills. The good player ("normal" and "boss", the
// mode it picks on the new-game panel) also minds what is just past the
// screen's edge, reacts at once, never misses, fires as fast as a thumb taps
// at what comes within reach and counts on its shots in its plans (what
// each gun's shots reach it learns by watching them: it shoots what it
// cannot jump), takes the question blocks on its way (a gun block clears the
// screen, a shield block's shield sweeps hazards away) and buys guns against
// the boss. The newcomer ("newcomer", in the mode the store holds) plays as a
// person new to the game: it notices a thing only once it is on screen and
// acts on it a quarter of a second later, misses one jump in ten (pressing it
// a tenth to a quarter of a second early or late), taps fire about four times
// a second while an enemy is in view, and jumps for a question block only
// when one is within reach. Its
// misses come from a random source of its own, seeded from the run's seed: a
// recording holds only the inputs, so a bot drawing from the game's source
// would make its replay go another way.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/app.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "weapons/gun_table.h"

namespace rundown {

namespace bot {
struct Sight;
struct Gun;
}
struct Watched;

class Autoplay : public rd::System {
public:
    // `mode` as --autoplay takes it: "normal", "boss" or "newcomer".
    Autoplay(const std::string& mode, uint64_t seed);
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
    // What the bot takes in of the run this frame: for the newcomer only what
    // has been on screen long enough to be noticed.
    void look(bot::Sight& sight, bool& enemyInView);
    bool noticed(uint64_t id, bool inView, double now);
    void jumpOrNot(const bot::Sight& sight, bool bossShown);
    // What the good player learns of each gun by watching its shots: where a
    // flash's hit area lies from the feet, or where a flying shot leaves and
    // how fast it goes.
    struct GunSeen {
        std::optional<rd::Rect> flash, flying;
        float speed = 0;
    };
    GunSeen gunSeen_[kGunCount];
    std::unordered_map<uint64_t, int> shotsSeen_;  // the shots in play, by the gun that fired each
    int gunAtFire_ = -1;                           // the gun in hand at the last tap
    bool flashOut_ = false;                        // a flash of the gun in hand is out now
    void watchShots(const Watched& seen, bot::Sight& sight, rd::Vec3 feet);
    // What the good player knows of a gun.
    bot::Gun gunSeen(int gun) const;
    float shieldSeen_ = 0, shieldSeenAt_ = 0;  // the shield's radius and height over the feet, once seen
    std::vector<rd::Vec2> blocksInReach_;      // the newcomer's question blocks
    // The guns its shots will come from, firing every `every` frames.
    void countOnGuns(bot::Sight& sight, int every) const;
    bool tap(const std::string& path);
    // Presses the jump (0) or fire (1) key as bound, for this many frames.
    void press(int which, int frames);
    void release();

    bool boss_;
    bool newcomer_;
    std::mt19937 luck_;  // the newcomer's misses, never the game's random source
    bool chose_ = false;       // the mode has been chosen on the new-game panel this visit
    int64_t frame_ = 0;
    int64_t tapUpAt_ = -1;     // the frame the finger on a button lifts
    rd::Vec2 tapAt_;
    int64_t keyUpAt_[2] = {-1, -1};  // jump, fire
    rd::Key keyHeld_[2] = {rd::Key::Up, rd::Key::X};
    int64_t lastJump_ = -1000, lastFire_ = -1000;
    std::optional<double> planned_;  // when the next jump is to be, in seconds of play
    std::optional<double> missBy_;   // the next jump is missed: pressed this much early (-) or late
    bool missing_ = false;           // the planned jump is the missed one
    // After a press, or a missed jump lost: ready for the next one.
    void pressed();
    bool holdingToFly_ = false;
    // When each thing (by its object's serial) or each pit (by where it
    // starts) came into view, and where each thing was last frame.
    std::unordered_map<uint64_t, double> inViewSince_;
    std::unordered_map<uint64_t, rd::Vec3> lastSeenAt_;
    double lastLook_ = 0;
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
    int64_t jumps_ = 0, missedJumps_ = 0;
};

}  // namespace rundown
