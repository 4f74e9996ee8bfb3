// The program around the engine: the command line, the data and assets
// folders, and the frame loop of a run that the boot path (boot.h) started.
#pragma once

#include <string>
#include <vector>

#include "app_options.h"
#include "boot.h"

namespace rd {

// Parses the command line; returns an exit code >= 0 when the program should
// end right away (--help, --version, a bad option).
int parseOptions(int argc, char** argv, AppOptions& out, const std::vector<std::string>& textKeys = {});
// Where the assets are when --assets is not given: next to the executable,
// then share/rundown/assets of the prefix the executable was installed into,
// then the prefix the build was configured for.
std::string defaultAssetsDir();
std::string defaultDataDir();

int runApp(int argc, char** argv, const GameSetup& game);

}  // namespace rd
