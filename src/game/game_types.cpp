/*
 * Adds the game's behaviour classes to the engine's registry, each under a string equal to its
 * class name. The benches call it after registerEngineTypes() and before they load the project and
 * a scene. A new behaviour needs its header included here and a line of its own.
 */
#include "game/game_types.h"

#include "audio/audio_players.h"
#include "enemies/enemies.h"
#include "pickups/hazards.h"
#include "platform/registry.h"
#include "player/player_mover.h"
#include "run/game_manager.h"
#include "run/hud.h"
#include "world/map.h"

namespace rundown {

// Listed one by one, on purpose: no static-initialisation tricks.
void registerGameTypes(rd::Registry& r) {
    // Run control
    r.add<GameManager>("GameManager");
    // Type and string are separate arguments, so renaming a class does not change the name it is
    // registered under.
    r.add<UIManager>("UIManager");
    r.add<ScoreManager>("ScoreManager");
    r.add<InjuryImg>("InjuryImg");
    // Player
    r.add<PlayerMover>("PlayerMover");
    r.add<CameraFollow>("CameraFollow");
    r.add<Jetpack>("Jetpack");
    r.add<PlayerSprite>("PlayerSprite");
    r.add<PlayerLeg>("PlayerLeg");
    // Enemies
    r.add<zombieMove>("zombieMove");
    r.add<Bird>("Bird");
    // World
    r.add<Demo>("Demo");
    r.add<MapSprite>("MapSprite");
    r.add<Obj>("Obj");
    r.add<Move_lop1>("Move_lop1");
    r.add<ChangeMap>("ChangeMap");
    r.add<Demo2>("Demo2");
    r.add<Flash>("Flash");
    // Pickups and hazards
    r.add<CauLua1>("CauLua1");
    r.add<Skipe>("Skipe");
    r.add<SkipeDoc1>("SkipeDoc1");
    // Audio
    r.add<AudioManager>("AudioManager");
    r.add<AudioEff>("AudioEff");
    r.add<AdsManager>("AdsManager");
    r.add<Tesstttt>("Tesstttt");
}

}  // namespace rundown
