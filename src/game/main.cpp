// Rundown's entry point: the engine runs the game that game_setup.cpp describes.
#include "game/game_setup.h"
#include "platform/app.h"

int main(int argc, char** argv) { return rd::runApp(argc, argv, rundown::gameSetup()); }
