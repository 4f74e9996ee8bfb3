// Rundown's entry point: the engine runs the game that game_types.cpp registers.
#include "game/game_types.h"
#include "platform/app.h"

int main(int argc, char** argv) {
    rd::GameSetup game;
    game.registerTypes = rundown::registerGameTypes;
    return rd::runApp(argc, argv, game);
}
