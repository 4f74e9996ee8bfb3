// The daily gift behind "Free Coins": coins once per UTC day, with the time
// until the next one. The day of the last gift is kept in the store, so a
// device clock set back gives nothing until the day after the last gift.
#pragma once

#include "platform/behaviour.h"
#include "platform/registry.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace rundown {

class FreeGift : public rd::Behaviour {
public:
    int coins = 25;
    rd::Ref<rd::Button> claimBtn;     // shown while today's gift waits
    rd::Ref<rd::TextLabel> stateTxt;  // what the panel says: a gift waits, or it was taken
    rd::Ref<rd::TextLabel> timeTxt;   // the time until the next gift
    rd::Ref<rd::Image> picture;       // the gift: closed while it waits, open once taken
    const rd::Sprite* waiting = nullptr;
    const rd::Sprite* taken = nullptr;

    // Gives today's gift, once: the purse grows and is saved at once.
    void Claim();
    // Whether today's gift is still there.
    static bool waitingToday();

    static void describe(rd::Describe<FreeGift>& d) {
        d.field("coins", &FreeGift::coins, [](int c) { return c >= 0 ? std::string() : "expected 0 coins or more"; })
            .field("claimBtn", &FreeGift::claimBtn)
            .field("stateTxt", &FreeGift::stateTxt)
            .field("timeTxt", &FreeGift::timeTxt)
            .field("picture", &FreeGift::picture)
            .field("waiting", &FreeGift::waiting)
            .field("taken", &FreeGift::taken)
            .op("Claim", &FreeGift::Claim);
    }

protected:
    void onActivate() override;
    void update() override;

private:
    void refresh();
};

}  // namespace rundown
