/*
 * Carries the game's static values into and out of recordings and puts them back to their starting
 * values, all through one table of getters and setters. Saving walks the whole table, loading
 * looks each recorded name up in it, and resetRunState() writes every starting value; a value
 * added to the table takes part in all three.
 */
#include "runs/run_state.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/runs.h"
#include "run/game_manager.h"
#include "weapons/gun_pickup.h"
#include "weapons/gun_time.h"
#include "weapons/shots.h"
#include "world/enemy_generate.h"
#include "world/map.h"

namespace rundown {

namespace {
// One table: each value by the name its recording line gives it.
struct Carried {
    // Written into recordings and matched on loading, so a renamed entry no longer picks up its
    // value from recordings already kept.
    const char* name;
    int64_t (*get)();
    void (*set)(int64_t);
    // Has to equal the static's own initial value, or a reset would differ from a fresh program.
    int64_t atStart;
};

// The lambdas capture nothing and so become plain function pointers, reading the static at the
// call. Flags travel as 0 or 1.
const Carried kCarried[] = {
    {"fly", [] { return int64_t(GameManager::fly); }, [](int64_t v) { GameManager::fly = int(v); }, 0},
    {"dieTime", [] { return int64_t(GameManager::dieTime); }, [](int64_t v) { GameManager::dieTime = int(v); }, 0},
    {"randomGun", [] { return int64_t(PlayerGetGun::randomGun); }, [](int64_t v) { PlayerGetGun::randomGun = int(v); },
     0},
    {"random2", [] { return int64_t(PlayerGetGun::random2); }, [](int64_t v) { PlayerGetGun::random2 = int(v); }, 0},
    {"isGet", [] { return int64_t(PlayerGetGun::isGet); }, [](int64_t v) { PlayerGetGun::isGet = v != 0; }, 0},
    {"counDownTime", [] { return int64_t(GunTimeSecond::counDownTime); },
     [](int64_t v) { GunTimeSecond::counDownTime = int(v); }, GunTimeSecond::kSteps},
    {"indexMap1", [] { return int64_t(Demo::indexMap1); }, [](int64_t v) { Demo::indexMap1 = int(v); }, 0},
    {"checkDam", [] { return int64_t(EnemyGenerate::checkDam); }, [](int64_t v) { EnemyGenerate::checkDam = v != 0; },
     0},
    {"currentIndex", [] { return int64_t(fireShowEff::currentIndex); },
     [](int64_t v) { fireShowEff::currentIndex = int(v); }, 0},
    {"fireFlyIndex", [] { return int64_t(FireFly::fireFlyIndex); }, [](int64_t v) { FireFly::fireFlyIndex = int(v); },
     0},
    {"fireBoundIndex", [] { return int64_t(FireBound::fireBoundIndex); },
     [](int64_t v) { FireBound::fireBoundIndex = int(v); }, 0},
};
}  // namespace

void registerRunState() {
    rd::Runs::setGameState(
        [](std::vector<std::pair<std::string, int64_t>>& out) {
            for (const Carried& c : kCarried) out.emplace_back(c.name, c.get());
        },
        [](const std::string& name, int64_t value) {
            // Only what the game has; the recording's numbers become ints as they were.
            if (value < INT32_MIN || value > INT32_MAX) return;
            // A name the table lacks changes nothing.
            for (const Carried& c : kCarried)
                if (name == c.name) c.set(value);
        });
}

void resetRunState() {
    for (const Carried& c : kCarried) c.set(c.atStart);
}

}  // namespace rundown
