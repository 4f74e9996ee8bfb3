// The shop: nine guns and, in a run, extra lives, bought with coins; owned
// guns are equipped here. One controller serves the shop over the main menu,
// the shop scene between the new-game panel and a run, and the in-run shop,
// where a bought life lets the same run go on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace rundown {

class ShopManager : public rd::Behaviour {
public:
    rd::Ref<rd::TextLabel> coinText;
    std::vector<rd::Ref<rd::Image>> highlight = std::vector<rd::Ref<rd::Image>>(10);
    rd::Ref<rd::LayoutRect> content;
    rd::Ref<rd::Image> currtenGunImg;
    std::vector<const rd::Sprite*> currentGun = std::vector<const rd::Sprite*>(9);
    std::vector<int> gunprice = std::vector<int>(9);
    std::vector<int> gunIndex = std::vector<int>(9);
    rd::Ref<rd::Button> buy, equip;
    rd::Ref<rd::Button> buyAtMenu, equipAtMenu;
    std::vector<const rd::Sprite*> buySpr = std::vector<const rd::Sprite*>(2);
    std::vector<const rd::Sprite*> equipSpr = std::vector<const rd::Sprite*>(2);
    rd::Ref<rd::TextLabel> curretnLife;
    std::vector<rd::Ref<rd::SceneObject>> GiaTien = std::vector<rd::Ref<rd::SceneObject>>(9);
    std::vector<rd::Ref<rd::Image>> hinhCoin = std::vector<rd::Ref<rd::Image>>(9);
    rd::Ref<rd::Image> shotGunEquip;
    const rd::Sprite* tickDaMua = nullptr;
    rd::Ref<rd::SceneObject> Loadingscreen;
    rd::Ref<rd::SceneObject> moreCoinInGP;
    rd::Ref<rd::SceneObject> moreCoinInMN;
    // What the shop tells before anything is pressed: each tile's name and
    // price, the shown item's card (its name and what it does), and on BUY
    // the price it would take, in its own colour when the purse is short.
    std::vector<rd::Ref<rd::TextLabel>> itemName = std::vector<rd::Ref<rd::TextLabel>>(10);
    std::vector<rd::Ref<rd::TextLabel>> itemPrice = std::vector<rd::Ref<rd::TextLabel>>(10);
    rd::Ref<rd::TextLabel> cardName;
    std::vector<rd::Ref<rd::TextLabel>> cardLines = std::vector<rd::Ref<rd::TextLabel>>(3);
    rd::Ref<rd::TextLabel> buyCaption;
    rd::Ref<rd::SceneObject> buyPriceTag;
    rd::Ref<rd::TextLabel> buyPrice;
    rd::Color priceColor{255, 255, 255, 255};
    rd::Color priceShortColor{255, 138, 138, 255};
    static inline rd::Ref<ShopManager> shop;  // set on creation

    // A run holds at most this many lives; a life is not sold beyond it.
    static constexpr int kMostLives = 3;

    // The selectors, one per item; `index` is the pressed item's position.
    void ShortGun(int index) { select(0, index); }
    void M16A1(int index) { select(1, index); }
    void Bazoka(int index) { select(2, index); }
    void Freezer(int index) { select(3, index); }
    void Light(int index) { select(4, index); }
    void Flame(int index) { select(5, index); }
    void Ms07a(int index) { select(6, index); }
    void Jetpack(int index) { select(7, index); }
    void Laser(int index) { select(8, index); }
    void Heart(int index);
    void HeartAtMenu(int index);
    void Buy();
    void BuyMainMenu();
    void Equip();
    void Play();
    void Back();
    void Back1();
    // Named by the design; no scene binds it and no code calls it.
    void Back2();
    void LoadMenu();
    void Play1();
    void LoadGamePlay();
    void MoreCoin();
    void MoreCoinGamePlay();
    rd::Routine LoadMenuwithSLiderBar();
    rd::Routine LoadlevelwithSLiderBar();

    static void describe(rd::Describe<ShopManager>& d);

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void onActivate() override;
    void update() override;

private:
    void select(int k, int index);
    void buyGun(int coins);
    void showHighlight(int index);
    void setBuy(bool can);
    void setBuyLook(bool can);
    void setEquipLook(bool can);
    void tickEquipped();
    void showItem(int k);
    void showCard(int k);
    void showTiles();
    // What BUY would buy now (an item, or kNothing) and how it looks for it.
    void offer(int k);
    void refreshBuy();
    void showCoins(int coins);
    // "GunIndex", or gun 0 when the store holds no gun index.
    int gunInHand() const;
    bool inRun() const;
    int currentPrice = 0;
    int currentIndex = 0;
    static constexpr int kNothing = -1;
    int onOffer = kNothing;
    std::shared_ptr<rd::SceneLoad> ao;
};

}  // namespace rundown
