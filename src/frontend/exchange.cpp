/*
 * Trades stored kills for coins, at prices and rewards read from the text of on-screen labels, and
 * leads from the exchange back to the shop or into the game. The store is the source of truth:
 * update reads it again on each frame to refresh the coin label and the offer plates. offer checks
 * a trade, writes it and fills the pop-up; PopUp::Exit later restores the panels that a successful
 * trade switched.
 */
#include "frontend/exchange.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "frontend/loading.h"
#include "frontend/menu.h"
#include "frontend/scene_flow.h"
#include "frontend/shop.h"
#include "platform/settings.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "run/scene_names.h"

namespace rundown {

void MoreCoin::describe(rd::Describe<MoreCoin>& d) {
    d.field("coin", &MoreCoin::coin)
        .field("totalKill", &MoreCoin::totalKill)
        .field("exchangeValue", &MoreCoin::exchangeValue)
        .field("exchanged", &MoreCoin::exchanged)
        .field("popUp", &MoreCoin::popUp)
        .field("current", &MoreCoin::current)
        .field("need", &MoreCoin::need)
        .field("added", &MoreCoin::added)
        .field("Loadingscreen", &MoreCoin::Loadingscreen)
        .field("FreeGold", &MoreCoin::FreeGold)
        .field("shop", &MoreCoin::shop)
        .field("morecoin", &MoreCoin::morecoin)
        .field("offerPlate", &MoreCoin::offerPlate)
        .field("offerSpr", &MoreCoin::offerSpr)
        .op("Buy1", &MoreCoin::Buy1)
        .op("Buy2", &MoreCoin::Buy2)
        .op("Buy3", &MoreCoin::Buy3)
        .op("Back", &MoreCoin::Back)
        .op("BackInGP", &MoreCoin::BackInGP)
        .op("Play", &MoreCoin::Play)
        .op("PlayFromMenu", &MoreCoin::PlayFromMenu)
        .op("Selectlevel", &MoreCoin::Selectlevel)
        .op("LoadGamePlay", &MoreCoin::LoadGamePlay)
        .op("FreeGoldGP", &MoreCoin::FreeGoldGP)
        .op("BackGP", &MoreCoin::BackGP);
}

// Accepts a text only if all of it, apart from blanks at either end, is one decimal number that
// fits an int. " 250 " gives 250, while "250 kills" and "2.5" fail. On failure out is left
// untouched.
bool readWholeNumber(const std::string& text, int& out) {
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    if (!*s) return false;
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // Where long is wider than int, a number can pass strtol and still not fit, hence the explicit
    // range check before the cast.
    if (errno || end == s || v < INT_MIN || v > INT_MAX) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end) return false;
    out = static_cast<int>(v);
    return true;
}

namespace {
void show(const rd::Ref<rd::TextLabel>& label, const std::string& text) {
    if (rd::TextLabel* t = label.get()) t->setText(text);
}
// A missing label reads as empty text, which readWholeNumber rejects, so its offer does nothing.
std::string textOf(const rd::Ref<rd::TextLabel>& label) {
    rd::TextLabel* t = label.get();
    return t ? t->text : std::string();
}
}  // namespace

void MoreCoin::onFirstFrame() {
    showNumber(coin, rd::Settings::getInt(keys::kCoinAchived));
    showNumber(totalKill, rd::Settings::getInt(keys::kTotalKill));
    // Both stay hidden until offer has a result to show.
    setActive(popUp, false);
    setActive(added, false);
    showReach(rd::Settings::getInt(keys::kTotalKill));
}

void MoreCoin::update() {
    showNumber(coin, rd::Settings::getInt(keys::kCoinAchived));
    showReach(rd::Settings::getInt(keys::kTotalKill));  // kills come from runs and go in offers
}

// An offer looks available only while the kills reach what its label asks;
// a label that holds no whole number leaves its plate as it is.
void MoreCoin::showReach(int kills) {
    // Stops at the shorter list, so a plate without a price label, or a label without a plate, is
    // passed over.
    for (size_t i = 0; i < offerPlate.size() && i < exchangeValue.size(); ++i) {
        rd::Image* plate = offerPlate[i].get();
        int asked = 0;
        if (!plate || !readWholeNumber(textOf(exchangeValue[i]), asked)) continue;
        // Picture 1 means within reach and 0 out of reach. Exactly enough counts: for a price of
        // 50, 50 kills pick 1 and 49 pick 0, the same test that offer makes.
        const size_t look = kills >= asked ? 1 : 0;
        if (look < offerSpr.size() && offerSpr[look]) plate->setSprite(offerSpr[look]);
    }
}

void MoreCoin::offer(int i) {
    // The index counts from 0 and must exist in both lists. The test for a negative comes first
    // because the cast to size_t would turn it into a huge number.
    if (i < 0 || static_cast<size_t>(i) >= exchangeValue.size() || static_cast<size_t>(i) >= exchanged.size()) return;
    const int kills = rd::Settings::getInt(keys::kTotalKill);
    // Both numbers are read and checked before anything changes: an offer
    // whose labels do not hold whole numbers gives and takes nothing.
    int asked = 0, given = 0;
    if (!readWholeNumber(textOf(exchangeValue[static_cast<size_t>(i)]), asked) ||
        !readWholeNumber(textOf(exchanged[static_cast<size_t>(i)]), given))
        return;
    setActive(popUp, true);
    PopUp* pop = PopUp::thisPopUp.get();
    // Too few kills: the pop-up shows what the player has beside what is asked, and the store is
    // not touched.
    if (kills < asked) {
        if (pop) {
            showNumber(pop->curretnHave, kills);
            show(pop->need, textOf(exchangeValue[static_cast<size_t>(i)]));
        }
    } else {
        setActive(added, true);
        if (pop) show(pop->added, textOf(exchanged[static_cast<size_t>(i)]));
        setActive(current, false);
        setActive(need, false);
        // With 120 kills and 30 coins, an offer asking 100 for 50 leaves 20 kills and 80 coins.
        // The kills cannot drop below 0 for a positive price, since this branch needs at least the
        // price.
        const int left = keys::addTo(kills, -asked);
        const int coins = keys::addTo(rd::Settings::getInt(keys::kCoinAchived), given);
        rd::Settings::setInt(keys::kTotalKill, left);
        rd::Settings::setInt(keys::kCoinAchived, coins);
        rd::Settings::save();  // like a purchase, at once
        showNumber(totalKill, left);
        showNumber(coin, coins);
        // The run keeps its own copy of the purse, which would otherwise still hold the total from
        // before the trade.
        if (GameManager* gm = GameManager::_GameManager.get()) gm->coinAchived = coins;
    }
    if (pop)
        if (rd::Animator* a = pop->anim.get()) a->playFromStart("PopUp");
}

void MoreCoin::Back() {
    object()->setActive(false);
    if (MenuManager* m = MenuManager::menuMan.get()) setActive(m->ShopCanvas, true);
}

// Same as Back, but during a run the shop canvas belongs to GameManager instead of the menu.
void MoreCoin::BackInGP() {
    object()->setActive(false);
    if (GameManager* gm = GameManager::_GameManager.get()) setActive(gm->ShopCanvas, true);
}

void MoreCoin::Play() {
    object()->setActive(false);
    if (ShopManager* s = ShopManager::shop.get()) s->Play();
}

void MoreCoin::PlayFromMenu() {
    rd::Settings::setInt(keys::kShowQc, 0);
    if (LoadLevel1* loader = LoadLevel1::loadllevel.get()) loader->Selectlevel();
    else LoadGamePlay();  // the shop scene has no menu loader: the exchange's own
}

void MoreCoin::LoadGamePlay() {
    setActive(Loadingscreen, true);
    // The time scale outlives the screen that set it; a game left stopped at 0 would carry that
    // into the load and the new run.
    rd::Time::setTimeScale(1);
    startRoutine(LoadlevelwithSLiderBar());
}

rd::Routine MoreCoin::LoadlevelwithSLiderBar() {
    // A local of the coroutine, so it stays alive across the wait until the load has finished.
    LoadingRoutine how{std::string(scenes::kGamePlay), rd::SceneLoad::kHeldProgress, 0.4};
    co_await loadBehindScreen(&ao, how);
}

void MoreCoin::FreeGoldGP() { setActive(FreeGold, true); }
void MoreCoin::BackGP() { setActive(FreeGold, false); }

// ---- Pop-up ----

void PopUp::onFirstFrame() { showNumber(curretnHave, rd::Settings::getInt(keys::kTotalKill)); }

// Only starts the closing clip; hiding the box and resetting its panels is left to Exit.
void PopUp::Ok() {
    if (rd::Animator* a = anim.get()) a->playFromStart("PopUpExit");
}

// Undoes the panel switches of a successful offer, so that the next refusal finds current and need
// visible and added hidden. The box closes even when there is no MoreCoin to reset.
void PopUp::Exit() {
    if (MoreCoin* mc = MoreCoin::moreCoin.get()) {
        if (!activeSelf(mc->current)) setActive(mc->current, true);
        if (!activeSelf(mc->need)) setActive(mc->need, true);
        if (activeSelf(mc->added)) setActive(mc->added, false);
    }
    object()->setActive(false);
}

void PopUp::FreeGoldBtn() {
    setActive(FreeGold, true);
    object()->setActive(false);
}

}  // namespace rundown
