/*
 * While a run is being recorded, builds a track of where the runner was and which picture it
 * showed, and hands it over for keeping when play stops. update() samples first, so the stopping
 * frame can still enter the track, then waits for a frame in which no time passes before
 * keepIfBest() compares distances. The pose numbers in the samples index the track's own list of
 * picture names.
 */
#include "runs/run_keeper.h"

#include "platform/calendar.h"
#include "platform/engine.h"
#include "platform/sprite.h"
#include "run/game_manager.h"
#include "runs/daily.h"

namespace rundown {

// With today as day 100, runs of day 93 and before go, 94 to 100 stay.
void RunKeeper::onFirstFrame() { daily::forgetOldDays(rd::Calendar::today()); }

void RunKeeper::sample() {
    GameManager* gm = GameManager::_GameManager.get();
    rd::SceneObject* runner = gm ? gm->obj.get() : nullptr;
    if (!gm || died_) return;
    const double t = rd::Runs::runTime();
    // -1 stands for a runner that is dead or has no picture showing; the ghost hides on it.
    int pose = -1;
    if (gm->life <= 0) {
        // The ghost runs until the moment it died.
        died_ = true;
    } else if (runner && runner->activeInHierarchy()) {
        rd::SpriteRenderer* r = runner->get<rd::SpriteRenderer>();
        if (r && r->enabled() && r->sprite) {
            auto it = poseIndex_.find(r->sprite->name);
            if (it == poseIndex_.end()) {
                if (track_.poses.size() >= 256) return;  // as many pictures as a track may name
                // The index is the list's size before the push, so the first picture gets 0 and
                // the next 1.
                it = poseIndex_.emplace(r->sprite->name, int(track_.poses.size())).first;
                track_.poses.push_back(r->sprite->name);
            }
            pose = it->second;
        }
    }
    // A new pose or the death is sampled at once; an unchanged pose waits for sampleEvery.
    const bool changed = track_.samples.empty() || track_.samples.back().pose != pose;
    if (!changed && !died_ && t - lastSample_ < sampleEvery) return;
    lastSample_ = t;
    rd::Vec3 at = runner ? runner->position() : rd::Vec3{};
    track_.samples.push_back({static_cast<int64_t>(t * 1000 + 0.5), at.x, at.y, pose});
}

void RunKeeper::update() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm || !rd::Runs::recording()) return;
    sample();
    rd::SceneObject* results = gm->deadPdanel.get();
    const bool stopped = (results && results->activeInHierarchy()) || GameManager::playerHasPaused();
    if (!stopped) {
        stopped_ = false;
        return;
    }
    // Kept once the world stands still, so that what the recording ends on is
    // what it says it reached (the frame that stopped it may still count on).
    if (stopped_ || rd::Time::deltaTime() > 0) return;
    stopped_ = true;
    keepIfBest();
}

void RunKeeper::onQuit() {
    if (rd::Runs::recording()) keepIfBest();
}

void RunKeeper::keepIfBest() {
    GameManager* gm = GameManager::_GameManager.get();
    if (!gm || gm->distanceAchived <= 0 || gm->distanceAchived == keptAt_) return;
    const int distance = gm->distanceAchived;
    const std::string mode = daily::modeOfRun();
    const int day = mode == "daily" ? daily::dayPlayed() : -1;
    rd::RunSummary summary{mode, day, distance};
    bool kept = false;
    if (distance > daily::keptDistance(daily::bestName(mode)))
        kept = rd::Runs::keep(daily::bestName(mode), summary, track_) || kept;
    // keep() stands left of the ||, so this copy is written even when the first one was.
    if (day >= 0 && distance > daily::keptDistance(daily::keptName(day)))
        kept = rd::Runs::keep(daily::keptName(day), summary, track_) || kept;
    if (kept) keptAt_ = distance;
    if (day >= 0) daily::forgetOldDays(rd::Calendar::today());
}

}  // namespace rundown
