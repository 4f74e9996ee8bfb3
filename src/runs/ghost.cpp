#include "runs/ghost.h"

#include "options/options.h"
#include "platform/engine.h"
#include "runs/daily.h"

namespace rundown {

void RunGhost::onCreate() { object()->setShowOnly(true); }

void RunGhost::onFirstFrame() {
    if (rd::SpriteRenderer* r = look.get()) r->setEnabled(false);
    // A run watched again has no ghost: its own is not kept where the player's are.
    if (!daily::chosen() || options::get(options::kGhost) != 1 || rd::Runs::watching()) return;
    rd::RunSummary summary;
    if (!rd::Runs::read(daily::keptName(daily::dayPlayed()), summary, &track_)) return;
    rd::Engine* e = rd::Engine::current();
    for (const std::string& name : track_.poses) poses_.push_back(e ? e->assets().find<rd::Sprite>(name) : nullptr);
}

void RunGhost::update() {
    rd::SpriteRenderer* r = look.get();
    if (!r || track_.samples.empty()) return;
    const auto& s = track_.samples;
    const double now = rd::Runs::runTime() * 1000;
    // Samples come in time order and time only goes on: step forward from the last one shown.
    if (at_ >= s.size() || double(s[at_].ms) > now) at_ = 0;
    while (at_ + 1 < s.size() && double(s[at_ + 1].ms) <= now) ++at_;
    const rd::TrackSample& a = s[at_];
    const bool over = at_ + 1 >= s.size() && now > double(a.ms) + 100;
    const rd::Sprite* pose = a.pose >= 0 && size_t(a.pose) < poses_.size() ? poses_[size_t(a.pose)] : nullptr;
    if (over || !pose || double(a.ms) > now) {
        r->setEnabled(false);
        return;
    }
    // Between two samples of a shown runner, where it was in between.
    rd::Vec3 at{a.x, a.y, object()->position().z};
    if (at_ + 1 < s.size() && s[at_ + 1].pose >= 0 && s[at_ + 1].ms > a.ms) {
        const rd::TrackSample& b = s[at_ + 1];
        const float k = float((now - double(a.ms)) / double(b.ms - a.ms));
        at.x = a.x + (b.x - a.x) * k;
        at.y = a.y + (b.y - a.y) * k;
    }
    object()->setPosition(at);
    r->setSprite(pose);
    r->setEnabled(true);
}

}  // namespace rundown
