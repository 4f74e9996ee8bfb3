#include "frontend/gift.h"

#include <cstdio>

#include "audio/audio_players.h"
#include "platform/calendar.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/keys.h"

namespace rundown {

bool FreeGift::waitingToday() {
    // Never given, or given on a day before today; a clock set back before
    // the last gift's day gives nothing until the day after it.
    return !rd::Settings::hasKey(keys::kGiftDay) || rd::Calendar::today() > rd::Settings::getInt(keys::kGiftDay);
}

void FreeGift::onActivate() { refresh(); }

void FreeGift::update() { refresh(); }

void FreeGift::Claim() {
    if (!waitingToday()) return;
    rd::Settings::setInt(keys::kCoinAchived, keys::addTo(rd::Settings::getInt(keys::kCoinAchived), coins));
    rd::Settings::setInt(keys::kGiftDay, rd::Calendar::today());
    rd::Settings::save();
    Sfx::play(sound::kCoin);
    refresh();
}

void FreeGift::refresh() {
    const bool waits = waitingToday();
    if (rd::Button* b = claimBtn.get()) b->object()->setActive(waits);
    if (rd::Image* p = picture.get()) p->setSprite(waits ? waiting : taken);
    if (rd::TextLabel* t = stateTxt.get())
        t->setText(waits ? "TODAY'S GIFT: " + std::to_string(coins) + " COINS" : "COME BACK TOMORROW");
    rd::TextLabel* t = timeTxt.get();
    if (!t) return;
    if (waits) {
        t->setText("ONE GIFT EVERY DAY");
        return;
    }
    // Until the next UTC day, or, with the clock set back, until the day after the last gift.
    const int64_t next = (int64_t(rd::Settings::getInt(keys::kGiftDay)) + 1) * rd::Calendar::kSecondsPerDay;
    int64_t left = next - rd::Calendar::now();
    if (left < 0) left = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "NEXT GIFT IN %lld:%02lld:%02lld", static_cast<long long>(left / 3600),
                  static_cast<long long>(left / 60 % 60), static_cast<long long>(left % 60));
    t->setText(buf);
}

}  // namespace rundown
