#include "game/game_types.h"

#include "audio/audio_players.h"
#include "enemies/birds.h"
#include "enemies/boss.h"
#include "enemies/hits.h"
#include "enemies/zombies.h"
#include "frontend/exchange.h"
#include "frontend/gift.h"
#include "frontend/menu.h"
#include "frontend/options_panel.h"
#include "scores/daily_board.h"
#include "scores/name_entry.h"
#include "frontend/runs_menu.h"
#include "frontend/scene_flow.h"
#include "frontend/shop.h"
#include "options/control_options.h"
#include "options/player_options.h"
#include "pickups/coins.h"
#include "pickups/hazards.h"
#include "pickups/spikes.h"
#include "platform/registry.h"
#include "player/player_die.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "run/hints.h"
#include "run/hud.h"
#include "runs/daily.h"
#include "runs/ghost.h"
#include "runs/run_keeper.h"
#include "runs/run_state.h"
#include "weapons/gun_holders.h"
#include "weapons/gun_pickup.h"
#include "weapons/gun_time.h"
#include "weapons/shot_pool.h"
#include "weapons/shots.h"
#include "weapons/clear_by_touch.h"
#include "world/enemy_generate.h"
#include "world/item_generate.h"
#include "world/map.h"

namespace rundown {

// Listed one by one, on purpose: no static-initialisation tricks.
void registerGameTypes(rd::Registry& r) {
    // Run control
    r.add<GameManager>("GameManager");
    r.add<UIManager>("UIManager");
    r.add<ScoreManager>("ScoreManager");
    r.add<InjuryImg>("InjuryImg");
    r.add<FadeOut>("FadeOut");
    r.add<CalmFadeIn>("CalmFadeIn");
    r.add<TutorialHint>("TutorialHint");
    r.add<ControlOptions>("ControlOptions");
    r.add<OptionsPanel>("OptionsPanel");
    r.add<DailyBoard>("DailyBoard");
    r.add<NameEntry>("NameEntry");
    r.add<OptionRow>("OptionRow");
    r.add<BindingCap>("BindingCap");
    r.add<PlayerOptions>("PlayerOptions");
    r.add<TextSizeGroup>("TextSizeGroup");
    // Player
    r.add<PlayerMover>("PlayerMover");
    r.add<CameraFollow>("CameraFollow");
    r.add<Jetpack>("Jetpack");
    r.add<PlayerSprite>("PlayerSprite");
    r.add<PlayerLeg>("PlayerLeg");
    r.add<PlayerDie>("PlayerDie");
    r.add<CheckOutScreen>("CheckOutScreen");
    r.add<playerDead>("playerDead");
    r.add<DeadScipt>("DeadScipt");  // named by the design; no scene or template places it
    // Weapons
    r.add<ObjectPoolingTest>("ObjectPoolingTest");
    r.add<Bullet>("Bullet");      // named by the design; no scene or template places it
    r.add<GunIndex>("GunIndex");  // named by the design; no scene or template places it
    r.add<GuneffSpr>("GuneffSpr");
    r.add<GunShort>("GunShort");
    r.add<m16Gun>("m16Gun");
    r.add<Gun>("Gun");
    r.add<freezer>("freezer");
    r.add<FlameGun>("FlameGun");
    r.add<fireShowEff>("fireShowEff");
    r.add<FireFly>("FireFly");
    r.add<FireBound>("FireBound");
    r.add<Daudan>("Daudan");
    r.add<GunTime>("GunTime");
    r.add<GunTimeSecond>("GunTimeSecond");
    r.add<Restore>("Restore");
    r.add<PlayerGetGun>("PlayerGetGun");
    r.add<GetGunEffect>("GetGunEffect");
    r.add<TurnOffGetGuneff>("TurnOffGetGuneff");
    r.add<ms07a>("ms07a");
    r.add<ProtectCercle>("ProtectCercle");
    // Enemies
    r.add<zombieMove>("zombieMove");
    r.add<InstantiateZombie>("InstantiateZombie");
    r.add<ZombieIndex>("ZombieIndex");
    r.add<ZombieDie>("ZombieDie");
    r.add<HeadZombie>("HeadZombie");
    r.add<LegZombie>("LegZombie");  // named by the design; no scene or template places it
    r.add<GiveDamPlayer>("GiveDamPlayer");
    r.add<BirdDie>("BirdDie");
    r.add<Bird>("Bird");
    r.add<BossBird>("BossBird");
    r.add<BirdBlood>("BirdBlood");
    r.add<Boss>("Boss");
    r.add<BossHealth>("BossHealth");
    r.add<BossHand>("BossHand");
    r.add<HandEff>("HandEff");
    r.add<BossMove>("BossMove");
    // World
    r.add<EnemyGenerate>("EnemyGenerate");
    r.add<GetGenPos>("GetGenPos");
    r.add<ItemGenerate>("ItemGenerate");
    r.add<Demo>("Demo");
    r.add<MapSprite>("MapSprite");
    r.add<Obj>("Obj");
    r.add<Move_lop1>("Move_lop1");
    r.add<ChangeMap>("ChangeMap");
    r.add<Demo2>("Demo2");  // named by the design; no scene or template places it
    r.add<Flash>("Flash");
    // Pickups and hazards
    r.add<CoinBlock>("CoinBlock");
    r.add<CoinType>("CoinType");
    r.add<Coin>("Coin");
    r.add<CoinBN>("CoinBN");
    r.add<Coin1>("Coin1");
    r.add<questionBlock>("questionBlock");
    r.add<Skipe>("Skipe");
    r.add<SkipeDoc1>("SkipeDoc1");
    r.add<SkipeGiveDamage>("SkipeGiveDamage");
    r.add<ItemGiveDam>("ItemGiveDam");
    r.add<DieEffect>("DieEffect");
    r.add<CauLua1>("CauLua1");
    r.add<FireBall>("FireBall");
    r.add<CayThong>("CayThong");
    r.add<Destroy>("Destroy");
    r.add<IceBroken>("IceBroken");
    r.add<Blood>("Blood");
    r.add<ActiveGameObject>("ActiveGameObject");  // named by the design; no scene or template places it
    // Front end
    r.add<Start>("Start");
    r.add<LoadLevel1>("LoadLevel1");
    r.add<LoadMenu>("LoadMenu");          // named by the design; no scene or template places it
    r.add<LoadingScene>("LoadingScene");  // named by the design; no scene or template places it
    r.add<TestNetWorkConnect>("TestNetWorkConnect");
    r.add<Nointernet>("Nointernet");
    r.add<logoAudio>("logoAudio");
    r.add<MenuManager>("MenuManager");
    r.add<NewGame>("NewGame");
    r.add<NewGameBtn>("NewGameBtn");
    r.add<QuitGame>("QuitGame");
    r.add<ShopManager>("ShopManager");
    r.add<MoreCoin>("MoreCoin");
    r.add<PopUp>("PopUp");
    r.add<FreeGift>("FreeGift");
    r.add<RunsMenu>("RunsMenu");
    // Daily runs, kept runs and ghosts
    r.add<DailyRun>("DailyRun");
    r.add<RunKeeper>("RunKeeper");
    r.add<RunGhost>("RunGhost");
    // Audio
    r.add<AudioManager>("AudioManager");
    r.add<AudioEff>("AudioEff");
    r.add<AdsManager>("AdsManager");
    r.add<Tesstttt>("Tesstttt");  // named by the design; no scene or template places it
    // Not a behaviour: what a run carries over from the scenes before it, for its recording.
    registerRunState();
}

}  // namespace rundown
