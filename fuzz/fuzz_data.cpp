// Fuzzing the data loader: any bytes as a scene file, through the JSON reader,
// the object definitions and the field codecs of every engine and game
// component, built and put away again as the data check does, with the
// engine parts installed as the program has them. Whatever the
// bytes, nothing may crash, overflow, hang or leak: the worst is an error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_setup.h"
#include "platform/boot.h"
#include "platform/data.h"
#include "platform/log.h"

namespace {

// One engine for the whole run, with every component type, its engine parts
// and a small project (tags, layers and sorting layers for the names the data
// may use). Its assets folder does not exist: templates, sprites and clips
// named by the bytes are errors, found quickly.
rd::Engine& engine() {
    static rd::Boot* live = [] {
        rd::Log::setEcho(false);
        rd::BootPlan plan;
        plan.options.assetsDir = "/nonexistent/rundown-fuzz-assets";
        plan.options.seeded = true;
        plan.options.headless = true;
        plan.options.keepSoundRequests = false;
        rd::ProjectConfig project;
        project.scenes = {"Fuzz"};
        project.tags = {"Player", "Leg", "Bullet", "enemy", "Ground", "Coin"};
        project.layers = {"Default", "", "UI", "Ground", "Zombie", "Player"};
        project.sortingLayers = {"Background", "Default", "Player", "Canvas"};
        plan.project = project;
        plan.loadScene = false;
        return new rd::Boot(rundown::gameSetup(), std::move(plan));
    }();
    return live->engine();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    if (auto scene = rd::data::parseScene("Fuzz", text, engine(), errors)) engine().checkScene(*scene);
    return 0;
}
