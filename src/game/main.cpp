// Rundown's entry point: the engine runs the game that game_types.cpp registers.
#include "game/autoplay.h"
#include "game/game_types.h"
#include "options/options.h"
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
        rundown::Autoplay::install(engine, options);
    };
    game.uninstall = rundown::Autoplay::uninstall;
    game.prepareStore = rundown::options::storePlatformDefaults;
    game.describeOptions = rundown::options::describe;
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
