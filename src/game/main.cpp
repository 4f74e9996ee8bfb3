// Rundown's entry point: the engine runs the game that game_types.cpp registers.
#include "game/autoplay.h"
#include "game/game_types.h"
#include "platform/app.h"
#include "platform/settings.h"
#include "run/game_manager.h"
#include "run/keys.h"
#include "world/map.h"

int main(int argc, char** argv) {
    rd::GameSetup game;
    game.registerTypes = rundown::registerGameTypes;
    game.install = [](rd::Engine& engine, const rd::AppOptions& options) {
        // What a killed run had made safe shows in its log.
        if (rd::SettingsStore* store = engine.settings())
            store->logSavesOf({rundown::keys::kCoinAchived, rundown::keys::kHighScore});
        // --daily: the day's run, chosen as the new-game panel chooses it.
        if (rd::SettingsStore* store = engine.settings(); store && options.dailyDay >= 0) {
            store->setInt(rundown::keys::kDailyRun, 1);
            store->setInt(rundown::keys::kDailyDay, options.dailyDay);
            store->setInt(rundown::keys::kModeSelected, 0);
            store->save();
        }
        rundown::Autoplay::install(engine, options);
    };
    game.uninstall = rundown::Autoplay::uninstall;
    game.textKeys = {rundown::keys::kPlayerSprite, rundown::keys::kConnectivityUrl};
    game.describeState = [](rd::StateWriter& out) {
        if (rundown::GameManager* gm = rundown::GameManager::_GameManager.get()) {
            out.number("distance", gm->distanceAchived);
            out.number("life", gm->life);
            out.number("kills", gm->killNumber);
            out.number("coins", gm->coinAchived);
        }
        if (rundown::Demo* map = rundown::Demo::mapDemo.get()) out.number("theme", map->indexMap1);
    };
    game.describeReport = [](rd::StateWriter& out) {
        if (rundown::Autoplay* bot = rundown::Autoplay::current()) bot->describe(out);
    };
    return rd::runApp(argc, argv, game);
}
