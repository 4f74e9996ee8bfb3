#include "support/harness.h"

#include "game/game_types.h"
#include "platform/log.h"
#include "enemies/zombies.h"
#include "pickups/spikes.h"
#include "run/game_manager.h"
#include "world/map.h"

namespace rdtest {

GameHarness::GameHarness(Options options) {
    rd::EngineConfig cfg;
    cfg.assetsDir = options.assets;
    cfg.seed = options.seed;
    cfg.seeded = true;
    engine_ = std::make_unique<rd::Engine>(cfg);
    rd::registerEngineTypes(engine_->registry());
    rundown::registerGameTypes(engine_->registry());
    std::vector<std::string> errors;
    if (!engine_->loadProject(errors)) return;
    options_.headless = true;
    options_.width = options.width;
    options_.height = options.height;
    for (int i = 0; i < 4; ++i) options_.safeArea[i] = options.safeArea[i];
    options_.dpi = options.dpi;
    options_.assetsDir = options.assets;
    options_.dataDir = data_.path();
    rd::installEngineParts(*engine_, options_);
    std::string message;
    store_.open(data_.path(), message);
    for (const auto& [k, v] : options.settings) store_.setInt(k, v);
    engine_->setSettings(&store_);
    std::string scene = options.scene.empty() ? engine_->project().scenes.front() : options.scene;
    loaded_ = engine_->loadSceneNow(scene);
}

GameHarness::~GameHarness() {
    rd::removeEngineParts(*engine_);
    engine_.reset();
}

void GameHarness::step(int frames) {
    for (int i = 0; i < frames; ++i) engine_->frame(1.0 / 60.0);
}

void GameHarness::seconds(double s) { step(static_cast<int>(s * 60.0 + 0.5)); }

void GameHarness::calm(bool keepSpikes) {
    for (const char* name : {"Enemies", "Items", "Chaser"})
        if (rd::SceneObject* o = find(name)) engine_->destroy(o);
    if (rundown::Demo* map = rundown::Demo::mapDemo.get()) {
        map->addValue = {10, 10};
        // The pieces laid so far, end to end.
        rd::SceneObject* previous = nullptr;
        for (rd::SceneObject* o : engine_->objects()) {
            if (!o->get<rundown::Obj>()) continue;
            if (previous) {
                rd::Vec3 p = previous->position(), q = o->position();
                o->setPosition({p.x + 10 * previous->localScale().x, q.y, q.z});
            }
            previous = o;
            for (rd::SceneObject* c : o->children())
                if ((!keepSpikes && c->get<rundown::SpikeBase>()) || c->get<rundown::InstantiateZombie>())
                    c->setActive(false);
        }
    }
    if (rundown::GameManager* gm = rundown::GameManager::_GameManager.get()) gm->life = 1000000;
}

void GameHarness::keepOnlyCamera() {
    for (rd::SceneObject* root : engine_->roots()) {
        if (root->compareTag("MainCamera")) {
            for (rd::SceneObject* child : root->children()) child->setActive(false);
            root->setPosition({0, 0, -10});
        } else {
            root->setActive(false);
        }
    }
}

bool GameHarness::press(const std::string& typeDotOp, const rd::OpArg& arg) {
    size_t dot = typeDotOp.find('.');
    if (dot == std::string::npos) return false;
    std::string type = typeDotOp.substr(0, dot), op = typeDotOp.substr(dot + 1);
    for (rd::SceneObject* o : engine_->objects())
        for (const auto& c : o->components())
            if (c->alive() && c->type() && c->type()->name == type) return rd::Registry::call(c.get(), op, arg);
    return false;
}

}  // namespace rdtest
