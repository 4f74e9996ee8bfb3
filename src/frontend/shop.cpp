/*
 * Sells guns and lives, both over the menu and inside a run. Choosing a tile goes through select()
 * or Heart(), which record currentPrice and currentIndex; Buy(), BuyMainMenu() and Equip() then
 * act on those two. `onOffer` is kept beside them and decides what the BUY button says, which
 * update() works out again each frame. The purse, the owned guns and the gun in hand live in the
 * settings, while lives belong to the run's GameManager. Play() closes the shop and sets the run
 * going again; the loading methods leave for another scene.
 */
#include "frontend/shop.h"

#include "frontend/gun_card.h"
#include "frontend/loading.h"
#include "frontend/menu.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "player/player_die.h"
#include "player/player_mover.h"
#include "run/common.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "run/scene_names.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_table.h"

namespace rundown {

void ShopManager::describe(rd::Describe<ShopManager>& d) {
    d.field("coinText", &ShopManager::coinText)
        .field("highlight", &ShopManager::highlight)
        .field("content", &ShopManager::content)
        .field("currtenGunImg", &ShopManager::currtenGunImg)
        .field("currentGun", &ShopManager::currentGun)
        .field("gunprice", &ShopManager::gunprice)
        .field("gunIndex", &ShopManager::gunIndex)
        .field("buy", &ShopManager::buy)
        .field("equip", &ShopManager::equip)
        .field("buyAtMenu", &ShopManager::buyAtMenu)
        .field("equipAtMenu", &ShopManager::equipAtMenu)
        .field("buySpr", &ShopManager::buySpr)
        .field("equipSpr", &ShopManager::equipSpr)
        .field("curretnLife", &ShopManager::curretnLife)
        .field("GiaTien", &ShopManager::GiaTien)
        .field("hinhCoin", &ShopManager::hinhCoin)
        .field("shotGunEquip", &ShopManager::shotGunEquip)
        .field("tickDaMua", &ShopManager::tickDaMua)
        .field("Loadingscreen", &ShopManager::Loadingscreen)
        .field("moreCoinInGP", &ShopManager::moreCoinInGP)
        .field("moreCoinInMN", &ShopManager::moreCoinInMN)
        .field("itemName", &ShopManager::itemName)
        .field("itemPrice", &ShopManager::itemPrice)
        .field("cardName", &ShopManager::cardName)
        .field("cardLines", &ShopManager::cardLines)
        .field("buyCaption", &ShopManager::buyCaption)
        .field("buyPriceTag", &ShopManager::buyPriceTag)
        .field("buyPrice", &ShopManager::buyPrice)
        .field("priceColor", &ShopManager::priceColor)
        .field("priceShortColor", &ShopManager::priceShortColor)
        .op("ShortGun", &ShopManager::ShortGun)
        .op("M16A1", &ShopManager::M16A1)
        .op("Bazoka", &ShopManager::Bazoka)
        .op("Freezer", &ShopManager::Freezer)
        .op("Light", &ShopManager::Light)
        .op("Flame", &ShopManager::Flame)
        .op("Ms07a", &ShopManager::Ms07a)
        .op("Jetpack", &ShopManager::Jetpack)
        .op("Laser", &ShopManager::Laser)
        .op("Heart", &ShopManager::Heart)
        .op("HeartAtMenu", &ShopManager::HeartAtMenu)
        .op("Buy", &ShopManager::Buy)
        .op("BuyMainMenu", &ShopManager::BuyMainMenu)
        .op("Equip", &ShopManager::Equip)
        .op("Play", &ShopManager::Play)
        .op("Back", &ShopManager::Back)
        .op("Back1", &ShopManager::Back1)
        .op("Back2", &ShopManager::Back2)
        .op("LoadMenu", &ShopManager::LoadMenu)
        .op("Play1", &ShopManager::Play1)
        .op("LoadGamePlay", &ShopManager::LoadGamePlay)
        .op("MoreCoin", &ShopManager::MoreCoin)
        .op("MoreCoinGamePlay", &ShopManager::MoreCoinGamePlay);
}

namespace {
// Gives null for an index outside the list as well as for an empty reference. Callers can
// therefore pass k - 1 unchecked: for gun 0 that is -1, and nothing is touched.
template <class T>
T* at(const std::vector<rd::Ref<T>>& v, int i) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)].get() : nullptr;
}
// The same bounds check for plain values. T is deduced from the list and from the fallback, so a
// null sprite has to be cast to the list's element type or the call won't compile.
template <class T>
T at(const std::vector<T>& v, int i, T fallback) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : fallback;
}
void setImageShown(rd::Image* img, bool on) {
    if (img) img->setEnabled(on);
}
bool owned(int item) { return rd::Settings::getInt(keys::gun(item)) == 1; }
// Both are white and differ in alpha alone: 55 of 255 leaves an empty heart at about a fifth of
// its opacity.
constexpr rd::Color kWhole{255, 255, 255, 255}, kEmpty{255, 255, 255, 55};
void paint(const rd::Ref<rd::SceneObject>& heart, rd::Color c) {
    if (rd::SceneObject* h = heart.get())
        if (rd::Image* img = h->get<rd::Image>()) img->setColor(c);
}
}  // namespace

bool ShopManager::inRun() const { return rd::Scenes::activeName() == scenes::kGamePlay; }

int ShopManager::gunInHand() const {
    int g = rd::Settings::getInt(keys::kGunIndex);
    // The stored number itself is not corrected here.
    return gunInfo(g) ? g : 0;  // a damaged store shows gun 0 in hand
}

void ShopManager::onCreate() {
    shop = this;
    // Gun 0 is what gunInHand() falls back to, so it has to count as owned in a fresh store too.
    rd::Settings::setInt(keys::gun(0), 1);
}

void ShopManager::showHighlight(int index) {
    // An index outside the list turns all the highlights off.
    for (size_t i = 0; i < highlight.size(); ++i) setImageShown(highlight[i].get(), static_cast<int>(i) == index);
}

void ShopManager::setBuy(bool can) {
    // Whether BUY takes a press and how it looks are separate: refreshBuy() later changes the look
    // alone, so a button that looks unavailable can still be pressed.
    if (rd::Button* b = buy.get()) b->setInteractable(can);
    setBuyLook(can);
}

void ShopManager::setBuyLook(bool can) {
    // Sprite 1 is the available look and sprite 0 the unavailable one.
    if (rd::Button* b = buy.get())
        if (rd::Image* img = b->targetImage())
            img->setSprite(at(buySpr, can ? 1 : 0, static_cast<const rd::Sprite*>(nullptr)));
}

void ShopManager::offer(int k) {
    // Takes a gun's number, kGunCount for a life, or kNothing. currentPrice has to be set before
    // this call, because refreshBuy() writes it on the button at once.
    onOffer = k;
    refreshBuy();
}

// BUY says what a press would do: the price it takes, looking available only
// when the purse pays it (and, for a life, while the run has room for one);
// a short purse still gets the press, which opens the exchange. A gun already
// owned says so; with nothing on offer it only reads BUY.
void ShopManager::refreshBuy() {
    const bool isGun = gunInfo(onOffer) != nullptr;
    const bool has = isGun && owned(onOffer);
    const bool priced = onOffer != kNothing && !has;
    if (rd::TextLabel* t = buyCaption.get()) t->setText(has ? "OWNED" : "BUY");
    // Compared first because this runs each frame; the tag is switched just when its state has to
    // change.
    if (activeSelf(buyPriceTag) != priced) setActive(buyPriceTag, priced);
    if (!priced) {
        setBuyLook(false);
        return;
    }
    // The same test as in Buy(): a purse of exactly the price is enough, so 500 coins pay for 500
    // and 499 fall short.
    const bool tooFew = rd::Settings::getInt(keys::kCoinAchived) < currentPrice;
    // Stays true without a GameManager, so the look then depends on the purse alone.
    bool room = true;
    if (!isGun)
        if (GameManager* gm = GameManager::_GameManager.get()) room = gm->life < kMostLives;
    setBuyLook(!tooFew && room);
    if (rd::TextLabel* t = buyPrice.get()) {
        t->setText(std::to_string(currentPrice));
        t->color = tooFew ? priceShortColor : priceColor;
    }
}

void ShopManager::setEquipLook(bool can) {
    if (rd::Button* b = equip.get())
        if (rd::Image* img = b->targetImage())
            img->setSprite(at(equipSpr, can ? 1 : 0, static_cast<const rd::Sprite*>(nullptr)));
}

void ShopManager::showItem(int k) {
    // A picture missing from the list clears the image instead of leaving the previous item's.
    if (rd::Image* big = currtenGunImg.get())
        big->setSprite(at(currentGun, k, static_cast<const rd::Sprite*>(nullptr)));
    showCard(k);
}

namespace {
ItemCard cardOf(int k, bool inRun) {
    // Guns come first and the life takes the number right after the last gun. Any other number
    // gives an empty card, which showCard() writes as blanks.
    if (const GunInfo* g = gunInfo(k)) return gunCard(*g);
    if (k == kGunCount) return lifeCard(inRun, ShopManager::kMostLives);
    return {};
}
void write(const rd::Ref<rd::TextLabel>& label, const std::string& text) {
    if (rd::TextLabel* t = label.get()) t->setText(text);
}
}  // namespace

// The card beside the big picture names the item shown there and says what it does.
void ShopManager::showCard(int k) {
    ItemCard card = cardOf(k, inRun());
    write(cardName, card.name);
    // Labels beyond the card's own lines are emptied, or a card with fewer lines would keep the
    // end of the one shown before.
    for (size_t i = 0; i < cardLines.size(); ++i) write(cardLines[i], i < card.lines.size() ? card.lines[i] : "");
}

// Each tile names its item and, until it is owned, its price from `gunprice`.
void ShopManager::showTiles() {
    for (size_t k = 0; k < itemName.size(); ++k) write(itemName[k], cardOf(static_cast<int>(k), inRun()).name);
    // Gun 0 has no price, so the prices sit one place lower than the tiles: tile 3 reads
    // gunprice[2], and tile 9, the life, reads gunprice[8]. A tile without an entry gets -1 and
    // keeps its text.
    for (size_t k = 1; k < itemPrice.size(); ++k) {
        int price = at(gunprice, static_cast<int>(k) - 1, -1);
        if (price >= 0) write(itemPrice[k], std::to_string(price));
    }
}

void ShopManager::showCoins(int coins) { showNumber(coinText, coins); }

void ShopManager::tickEquipped() {
    // Besides moving the tick, this turns the big picture and the card to the gun in hand. A slot
    // without a mark is passed over, and then the picture stays as it was.
    int inHand = gunInHand();
    for (int k = 0; k < static_cast<int>(gunIndex.size()); ++k) {
        rd::Image* mark = at(hinhCoin, k);
        if (!mark) continue;
        if (k == inHand) {
            mark->setEnabled(true);
            mark->setSprite(tickDaMua);
            showItem(k);
        } else {
            mark->setEnabled(false);
        }
    }
}

void ShopManager::onFirstFrame() {
    if (rd::LayoutRect* c = content.get()) c->anchoredPosition.y = -508;
    showTiles();
    showHighlight(0);
    setBuy(false);
    offer(kNothing);
    setEquipLook(true);
    // An owned gun loses its price tag and its mark. The tags start at gun 1, the marks at gun 0:
    // gun 3 uses GiaTien[2] and hinhCoin[3].
    for (int k = 1; k < static_cast<int>(gunIndex.size()); ++k)
        if (owned(k)) {
            setActive(at(GiaTien, k - 1), false);
            if (rd::Image* mark = at(hinhCoin, k)) mark->setEnabled(false);
        }
    // Has to follow the loop, which also switched off the mark of the gun in hand when it is not
    // gun 0; this puts it back.
    tickEquipped();
    if (inRun()) {
        showItem(gunInHand());
        if (GameManager* gm = GameManager::_GameManager.get())
            if (rd::TextLabel* t = curretnLife.get()) t->setText(std::to_string(gm->life));
        // The count is filled in but hidden; Heart() shows it when the life is chosen.
        if (rd::TextLabel* t = curretnLife.get()) t->object()->setActive(false);
    } else if (rd::Scenes::activeName() == scenes::kNewGame) {
        showItem(gunInHand());
    }
}

void ShopManager::onActivate() {
    // Each later opening in a run starts over with nothing on offer. Before the shop has started,
    // onFirstFrame() does this setup instead, and outside a run the last choice stays as it was.
    if (!inRun() || !started()) return;
    showHighlight(0);
    setBuy(false);
    offer(kNothing);
    // Heart(), Equip() or select() may have closed the button before the shop was last hidden.
    if (rd::Button* e = equip.get()) e->setInteractable(true);
    setEquipLook(true);
    if (rd::LayoutRect* c = content.get()) c->anchoredPosition.y = -508;
    if (GameManager* gm = GameManager::_GameManager.get())
        if (rd::TextLabel* t = curretnLife.get()) t->setText(std::to_string(gm->life));
    if (rd::TextLabel* t = curretnLife.get()) t->object()->setActive(false);
    tickEquipped();
}

void ShopManager::update() {
    showCoins(rd::Settings::getInt(keys::kCoinAchived));
    refreshBuy();  // the purse and the lives change behind the shop (the exchange, a life bought)
    if (!inRun()) return;
    // Repeated each frame, so weather that comes on behind the open shop goes off again. The shop
    // doesn't turn it back on.
    if (GameManager* gm = GameManager::_GameManager.get())
        for (const auto& w : gm->snowNrain)
            if (activeInHierarchy(w)) setActive(w, false);
}

// `k` picks the price, the picture and the gun, `index` the highlight. For k = 3 the price is
// gunprice[2] and the gun is gunIndex[3], or 3 itself when that list is too short.
void ShopManager::select(int k, int index) {
    showHighlight(index);
    currentPrice = k == 0 ? 0 : at(gunprice, k - 1, 0);
    currentIndex = at(gunIndex, k, k);
    bool has = owned(currentIndex);
    // Opens BUY to presses for a gun not yet owned; offer() comes after it because it corrects the
    // look when the purse is short.
    setBuy(!has);
    offer(currentIndex);
    setEquipLook(has);
    if (rd::Button* e = equip.get()) {
        // A gun has to be owned and not already in hand. The test uses the highlight's index, so
        // highlights and guns must be numbered alike.
        if (!has) e->setInteractable(false);
        else e->setInteractable(!(index == gunInHand()));
    }
    showItem(k);
    if (inRun())
        if (rd::TextLabel* t = curretnLife.get()) t->object()->setActive(false);
}

void ShopManager::Heart(int index) {
    showHighlight(index);
    currentPrice = at(gunprice, 8, 0);
    // A life is the plain number 9 in the pictures and in Buy(), but kGunCount in offer() and
    // cardOf(). The two must stay equal, so adding a gun means changing the nines as well.
    currentIndex = at(gunIndex, 9, 9);
    // Open even with a short purse or full lives: the press then leads to the exchange or is
    // turned down in Buy(), while offer() sets the matching look.
    setBuy(true);
    offer(kGunCount);
    if (rd::Button* e = equip.get()) e->setInteractable(false);
    setEquipLook(false);
    showItem(9);
    if (GameManager* gm = GameManager::_GameManager.get())
        if (rd::TextLabel* t = curretnLife.get()) t->setText(std::to_string(gm->life));
    if (rd::TextLabel* t = curretnLife.get()) t->object()->setActive(true);
}

void ShopManager::HeartAtMenu(int index) {
    showHighlight(index);
    offer(kNothing);  // no life is sold outside a run
    // Both buttons are closed because currentPrice and currentIndex still hold the previous
    // choice; this method just shows the life.
    if (rd::Button* b = buyAtMenu.get()) b->setInteractable(false);
    if (rd::Button* b = equipAtMenu.get()) b->setInteractable(false);
    setEquipLook(false);  // looks as unavailable as it is, as in a run
    showItem(9);
}

void ShopManager::Buy() {
    int coins = rd::Settings::getInt(keys::kCoinAchived);
    // Checked before anything else, so a short purse opens the exchange even when the run has no
    // room for another life.
    if (coins < currentPrice) {
        setActive(moreCoinInGP, true);
        return;
    }
    if (currentIndex == 0) return;
    if (currentIndex == 9) {
        // A life can be added just to a run in progress. Both refusals return before any coins are
        // taken.
        GameManager* gm = GameManager::_GameManager.get();
        if (!gm) return;
        if (gm->life >= kMostLives) {
            rd::Log::line("enough");
            return;
        }
        // The life goes to the running game and the payment to the settings.
        ++gm->life;
        if (rd::TextLabel* t = curretnLife.get()) t->setText(std::to_string(gm->life));
        rd::Settings::setInt(keys::kCoinAchived, coins - currentPrice);
        showCoins(coins - currentPrice);
        // Play() refuses a run without lives; after this purchase there is at least one, so the
        // ways back into the run open.
        if (rd::Button* b = gm->playAtShop.get()) b->setInteractable(true);
        if (rd::Button* b = gm->playAtMoreCoin.get()) b->setInteractable(true);
        // Uses the count after the purchase: going from 1 life to 2 paints the first two hearts
        // whole and leaves the third faint.
        paint(gm->liveHeart1, gm->life >= 1 ? kWhole : kEmpty);
        paint(gm->liveHeart2, gm->life >= 2 ? kWhole : kEmpty);
        paint(gm->liveHeart3, gm->life >= 3 ? kWhole : kEmpty);
    } else {
        if (owned(currentIndex)) return;
        buyGun(coins);
    }
    // Reached after a purchase alone, since the refusals return earlier. buyGun() leaves saving to
    // its callers.
    rd::Settings::save();
}

// The selected gun becomes the player's: marked owned, paid for, ready to equip.
void ShopManager::buyGun(int coins) {
    // Written before refreshBuy(), which reads it back to show OWNED and hide the price. The
    // caller has already checked that the purse is enough and that the gun is neither gun 0 nor
    // owned.
    rd::Settings::setInt(keys::gun(currentIndex), 1);
    setBuy(false);
    refreshBuy();
    setEquipLook(true);
    if (rd::Button* e = equip.get()) {
        // select() closed this button while the gun was not owned, so it is opened before the
        // focus moves to it.
        e->setInteractable(true);
        e->moveFocusHere();  // keys and the pad go on to equipping what was just bought
    }
    setActive(at(GiaTien, currentIndex - 1), false);
    // Bought is not yet equipped: the tick appears here once Equip() is pressed.
    if (rd::Image* mark = at(hinhCoin, currentIndex)) mark->setEnabled(false);
    // `coins` is the purse as read before the purchase: 700 with a price of 500 leaves 200.
    rd::Settings::setInt(keys::kCoinAchived, coins - currentPrice);
    showCoins(coins - currentPrice);
}

void ShopManager::BuyMainMenu() {
    int coins = rd::Settings::getInt(keys::kCoinAchived);
    if (coins < currentPrice) {
        setActive(moreCoinInMN, true);
        return;
    }
    // Without a run there is no one to give a life to, so item 9 is refused here, together with
    // guns that are already the player's.
    if (currentIndex == 0 || currentIndex == 9 || owned(currentIndex)) return;
    buyGun(coins);
    rd::Settings::save();
}

void ShopManager::Equip() {
    for (int i = 0; i < static_cast<int>(currentGun.size()); ++i) {
        rd::Image* mark = at(hinhCoin, i);
        // One pass ticks the chosen gun and clears the other owned ones, so a single tick remains
        // among them. A chosen gun that is not owned changes neither the store nor the run.
        if (i == currentIndex && owned(i)) {
            showItem(i);
            if (mark) {
                mark->setEnabled(true);
                mark->setSprite(tickDaMua);
            }
            rd::Settings::setInt(keys::kGunIndex, currentIndex);
            if (inRun())
                if (GameManager* gm = GameManager::_GameManager.get()) {
                    gm->equipGun = currentIndex;
                    // The runner holds the new gun and fires its shots from now on.
                    holderSwitch(gm->gunObj);
                    shotSetUp(currentIndex);
                }
        } else if (i != currentIndex && owned(i) && mark) {
            // Marks of guns not owned are left as they are.
            mark->setEnabled(false);
        }
    }
    if (rd::Button* e = equip.get()) e->setInteractable(false);
}

void ShopManager::Play() {
    GameManager* gm = GameManager::_GameManager.get();
    // Returns before touching the run, so the shop stays open until a life is bought.
    if (!gm || gm->life <= 0) {
        rd::Log::line("buy more");
        return;
    }
    rd::SceneObject* runner = gm->obj.get();
    PlayerMover* pm = PlayerMover::playerMove.get();
    setActive(runner, true);
    rd::RigidBody* body = runner ? runner->get<rd::RigidBody>() : nullptr;
    if (body) {
        // From here the stopped run is put back in motion: the body's physics, the runner's speed
        // and animation, the camera that follows, the clock and the touch buttons.
        body->setSimulated(true);
        body->setGravityScale(5.5f);
    }
    if (pm) {
        pm->playerSpeed = 7;
        if (rd::Animator* a = pm->animator.get()) a->setEnabled(true);
    }
    if (rd::Camera* cam = rd::Camera::main())
        if (CameraFollow* follow = cam->object()->get<CameraFollow>()) follow->setEnabled(true);
    if (!activeSelf(gm->hideAfterDie)) setActive(gm->hideAfterDie, true);
    rd::Time::setTimeScale(1);
    if (PlayerDie* die = PlayerDie::die.get()) setActive(die->deadPanel, false);
    setActive(gm->jumpBtn, true);
    setActive(gm->fireBtn, true);
    gm->check = false;
    if (body) body->setKinematic(false);
    rd::Settings::setInt(keys::kCanFly, 0);
    holderSwitch(gm->gunObj);
    int g = rd::Settings::getInt(keys::kGunIndex);
    // Guns 0 to 5 play without the countdown and guns 6 to 8 with it, so one left on from an
    // earlier gun is put away for the first group.
    if (g >= 0 && g <= 5) {
        if (activeSelf(gm->objCountDown)) setActive(gm->objCountDown, false);
        if (activeSelf(gm->obj3)) setActive(gm->obj3, false);
        shotSetUp(g);
    } else if (g >= 6 && g <= 8) {
        setActive(gm->objCountDown, true);
        shotSetUp(g);
        if (activeSelf(gm->obj3)) {
            setActive(gm->obj3, false);
            setActive(gm->objCountDown, true);
        }
    }
    object()->setActive(false);
}

void ShopManager::Back() { object()->setActive(false); }

void ShopManager::Back1() { rd::Scenes::load(scenes::kNewGame); }

void ShopManager::Back2() {
    // LoadMenu() leaves the time scale as it finds it, so the way out of a stopped run goes
    // through here; otherwise the loading delay would not pass.
    rd::Time::setTimeScale(1);
    LoadMenu();
}

void ShopManager::LoadMenu() {
    // The screen goes up before the routine starts, so it already covers the shop while the scene
    // loads.
    setActive(Loadingscreen, true);
    startRoutine(LoadMenuwithSLiderBar());
}

rd::Routine ShopManager::LoadMenuwithSLiderBar() {
    LoadingRoutine how{std::string(scenes::kNewGame)};
    co_await loadBehindScreen(&ao, how);
}

void ShopManager::Play1() {
    // Set before the load begins, so the scene being loaded finds the new value.
    rd::Settings::setInt(keys::kShowQc, 0);
    LoadGamePlay();
}

void ShopManager::LoadGamePlay() {
    setActive(Loadingscreen, true);
    // The loading delay counts game time, which a shop over a stopped run would not give it.
    rd::Time::setTimeScale(1);
    startRoutine(LoadlevelwithSLiderBar());
}

rd::Routine ShopManager::LoadlevelwithSLiderBar() {
    LoadingRoutine how{std::string(scenes::kGamePlay)};
    co_await loadBehindScreen(&ao, how);
}

void ShopManager::MoreCoin() {
    // Over the main menu the menu's own exchange opens; where there is no
    // main menu (the shop scene), the exchange this shop was given.
    if (MenuManager* m = MenuManager::menuMan.get()) setActive(m->MoreCoinCanVas, true);
    else setActive(moreCoinInMN, true);
}

void ShopManager::MoreCoinGamePlay() { setActive(moreCoinInGP, true); }

}  // namespace rundown
