// The kill-for-coin exchange: three offers, each "give N kills, get M coins"
// with N and M the numbers written on the screen's labels; a pop-up tells the
// coins added or the kills still missing. Over the main menu, in the shop
// scene and in a run, from where it can send the player on to a run.
#pragma once

#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace rundown {

class MoreCoin : public rd::Behaviour {
public:
    rd::Ref<rd::TextLabel> coin;
    rd::Ref<rd::TextLabel> totalKill;
    std::vector<rd::Ref<rd::TextLabel>> exchangeValue = std::vector<rd::Ref<rd::TextLabel>>(3);
    std::vector<rd::Ref<rd::TextLabel>> exchanged = std::vector<rd::Ref<rd::TextLabel>>(3);
    rd::Ref<rd::SceneObject> popUp;
    rd::Ref<rd::SceneObject> current, need, added;
    rd::Ref<rd::SceneObject> Loadingscreen;
    rd::Ref<rd::SceneObject> FreeGold;
    rd::Ref<rd::SceneObject> shop, morecoin;
    // Each offer's plate, and its look: entry 0 while the kills fall short of
    // the offer, entry 1 once they reach it. An offer out of reach still opens
    // the pop-up that says how many kills it needs.
    std::vector<rd::Ref<rd::Image>> offerPlate = std::vector<rd::Ref<rd::Image>>(3);
    std::vector<const rd::Sprite*> offerSpr = std::vector<const rd::Sprite*>(2);
    static inline rd::Ref<MoreCoin> moreCoin;  // set on creation

    void Buy1() { offer(0); }
    void Buy2() { offer(1); }
    void Buy3() { offer(2); }
    void Back();
    void BackInGP();
    void Play();
    void PlayFromMenu();
    void Selectlevel() { LoadGamePlay(); }
    void LoadGamePlay();
    // Named by the design; no scene binds it and no code calls it.
    void FreeGoldGP();
    void BackGP();
    rd::Routine LoadlevelwithSLiderBar();

    static void describe(rd::Describe<MoreCoin>& d);

protected:
    void onCreate() override { moreCoin = this; }
    void onFirstFrame() override;
    void update() override;

private:
    void offer(int i);
    void showReach(int kills);
    std::shared_ptr<rd::SceneLoad> ao;
};

class PopUp : public rd::Behaviour {
public:
    rd::Ref<rd::TextLabel> curretnHave;
    rd::Ref<rd::TextLabel> need;
    rd::Ref<rd::TextLabel> added;
    rd::Ref<rd::Animator> anim;
    rd::Ref<rd::SceneObject> FreeGold;
    static inline rd::Ref<PopUp> thisPopUp;  // set on creation

    void Ok();
    void Exit();
    void FreeGoldBtn();

    static void describe(rd::Describe<PopUp>& d) {
        d.field("curretnHave", &PopUp::curretnHave)
            .field("need", &PopUp::need)
            .field("added", &PopUp::added)
            .field("anim", &PopUp::anim)
            .field("FreeGold", &PopUp::FreeGold)
            .op("Ok", &PopUp::Ok)
            .op("Exit", &PopUp::Exit)
            .op("FreeGoldBtn", &PopUp::FreeGoldBtn);
    }

protected:
    void onCreate() override { thisPopUp = this; }
    void onFirstFrame() override;
};

// A whole decimal number as written on a label (signs and surrounding white
// space allowed); false when the text is not one.
bool readWholeNumber(const std::string& text, int& out);

}  // namespace rundown
