#include "game/game_setup.h"

#include "game/autoplay.h"
#include "game/game_types.h"
#include "options/options.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "run/scene_names.h"
#include "run/tags.h"
#include "scores/score_client.h"
#include "world/map.h"

namespace rundown {

rd::GameSetup gameSetup() {
    rd::GameSetup game;
    game.registerTypes = registerGameTypes;
    game.install = [](rd::Engine& engine, const rd::AppOptions& options) {
        // --daily: the day's run, chosen as the new-game panel chooses it.
        if (rd::SettingsStore* store = engine.settings(); store && options.dailyDay >= 0) {
            store->setInt(keys::kDailyRun, 1);
            store->setInt(keys::kDailyDay, options.dailyDay);
            store->setInt(keys::kModeSelected, 0);
            store->save();
        }
        Autoplay::install(engine, options);
        ScoreClient::install(engine, options);
    };
    game.uninstall = [](rd::Engine& engine) {
        ScoreClient::uninstall(engine);
        Autoplay::uninstall(engine);
    };
    game.prepareStore = options::storePlatformDefaults;
    game.describeOptions = options::describe;
    game.textKeys = {keys::kPlayerSprite, keys::kConnectivityUrl, keys::kScoreServer,
                     keys::kPlayerName,   keys::kScoreDevice,     keys::kScoreOutbox};
    // What proves a board entry is the player's, and who they are, stays off the runs they share.
    game.unrecordedKeys = {keys::kScoreServer, keys::kPlayerName, keys::kScoreDevice, keys::kScoreOutbox};
    // What a killed run had made safe shows in its log.
    game.loggedKeys = {keys::kCoinAchived, keys::kHighScore};
    game.tags.assign(std::begin(tags::kAll), std::end(tags::kAll));
    game.scenes.assign(std::begin(scenes::kAll), std::end(scenes::kAll));
    game.describeState = [](rd::StateWriter& out) {
        if (GameManager* gm = GameManager::_GameManager.get()) {
            out.number("distance", gm->distanceAchived);
            out.number("life", gm->life);
            out.number("kills", gm->killNumber);
            out.number("coins", gm->coinAchived);
        }
        if (Demo* map = Demo::mapDemo.get()) out.number("theme", map->indexMap1);
    };
    game.describeReport = [](rd::StateWriter& out) {
        if (Autoplay* bot = Autoplay::current()) bot->describe(out);
    };
    return game;
}

}  // namespace rundown
