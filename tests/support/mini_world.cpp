/*
 * Writes the given scenes and templates as JSON files into a temporary assets folder, adds a
 * project.json that lists the scenes in the order given, and loads an engine over it. No scene is
 * loaded yet, so a test can register its own types first.
 */
#include "support/mini_world.h"

namespace rdtest {

std::vector<std::string>& Recorder::journal() {
    static std::vector<std::string> j;
    return j;
}

MiniWorld::MiniWorld(std::initializer_list<std::pair<std::string, std::string>> scenes,
                     std::map<std::string, std::string> templates, uint64_t seed) {
    std::string list;
    for (const auto& [name, text] : scenes) {
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
        assets_.write("scenes/" + name + ".json", text);
    }
    for (const auto& [name, text] : templates) assets_.write("templates/" + name + ".json", text);
    assets_.write("project.json", "{ \"scenes\": [" + list +
                                      "], \"tags\": [\"Player\", \"enemy\"], \"layers\": [\"Default\", \"Ground\"] }");
    // The journal is one static list shared by every world, so building a second world in a test
    // also clears what the first recorded.
    Recorder::journal().clear();
    rd::EngineConfig cfg;
    cfg.assetsDir = assets_.path();
    cfg.seed = seed;
    cfg.seeded = true;
    engine_ = std::make_unique<rd::Engine>(cfg);
    engine_->registry().add<Recorder>("Recorder");
    std::vector<std::string> errors;
    engine_->loadProject(errors);
}

MiniWorld::~MiniWorld() { engine_.reset(); }

}  // namespace rdtest
