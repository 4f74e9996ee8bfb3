// Fuzzing the data loader: any bytes as a scene file, through the JSON reader,
// the object definitions and the field codecs of every engine and game
// component, built and put away again as the data check does. Whatever the
// bytes, nothing may crash, overflow, hang or leak: the worst is an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_types.h"
#include "platform/app.h"
#include "platform/data.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {

// One engine for the whole run, with every component type and a small project
// (tags, layers and sorting layers for the names the data may use). Its
// assets folder does not exist: templates, sprites and clips named by the
// bytes are errors, found quickly.
rd::Engine& engine() {
    static rd::Engine* live = [] {
        rd::Log::setEcho(false);
        rd::EngineConfig config;
        config.assetsDir = "/nonexistent/rundown-fuzz-assets";
        config.seeded = true;
        auto* e = new rd::Engine(config);
        rd::registerEngineTypes(e->registry());
        rundown::registerGameTypes(e->registry());
        rd::ProjectConfig project;
        project.scenes = {"Fuzz"};
        project.tags = {"Player", "Leg", "Bullet", "enemy", "Ground", "Coin"};
        project.layers = {"Default", "", "UI", "Ground", "Zombie", "Player"};
        project.sortingLayers = {"Background", "Default", "Player", "Canvas"};
        e->setProject(project);
        return e;
    }();
    return *live;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    if (auto scene = rd::data::parseScene("Fuzz", text, engine(), errors)) engine().checkScene(*scene);
    return 0;
}
