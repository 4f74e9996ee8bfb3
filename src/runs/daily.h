// The daily run: one world for every player each UTC day, drawn from a seed
// made from the date and played by normal mode's rules with the player's own
// guns. The new-game panel (or --daily) chooses it; `DailyRun`, first in the
// play scene, seeds the world before anything in it draws a number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/behaviour.h"
#include "platform/registry.h"

namespace rundown {

namespace daily {
// The world's seed for a day (days since 1970-01-01): the same on every device.
uint64_t seedOf(int day);
// Whether the run in the play scene is the day's run, and for which day.
bool chosen();
int dayPlayed();
// The mode a run is kept under: "daily", "boss" or "normal".
std::string modeOfRun();
// The kept run of a day's best try, and of a mode's best run.
std::string keptName(int day);
std::string bestName(const std::string& mode);
// Kept daily runs of days before the last seven go.
void forgetOldDays(int today);
// The best distance of a kept run, 0 when there is none.
int64_t keptDistance(const std::string& name);
}  // namespace daily

class DailyRun : public rd::Behaviour {
public:
    static void describe(rd::Describe<DailyRun>&) {}

protected:
    void onCreate() override;
};

}  // namespace rundown
