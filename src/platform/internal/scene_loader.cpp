/*
 * Builds scenes by three routes that meet in switchTo. A booked load parses at once and leaves the
 * result in pendingScene_ until switchIfDue, loadNow switches inside the call, and a background
 * load moves one stage on each time switchIfDue reaches it. A scene that fails to read or parse
 * never gets as far as switchTo, so the running scene stays as it was. The Engine and Scenes
 * functions only pass calls on to the loader.
 */
#include "platform/internal/scene_loader.h"

#include <algorithm>

#include "platform/data.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace rd {

// ---- The engine's side ----

bool Engine::loadScene(const std::string& name) { return scenes_->load(name); }
bool Engine::loadScene(int index) { return scenes_->load(index); }
std::shared_ptr<SceneLoad> Engine::loadSceneAsync(const std::string& name) { return scenes_->loadAsync(name); }
std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int index) { return scenes_->loadAsync(index); }
bool Engine::loadSceneNow(const std::string& name, std::vector<std::string>* errors) {
    return scenes_->loadNow(name, errors);
}
const std::string& Engine::sceneName() const { return scenes_->sceneName(); }
int Engine::sceneIndex() const { return scenes_->sceneIndex(); }
size_t Engine::objectsAtSceneStart() const { return scenes_->objectsAtStart(); }

namespace internal {

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}
SceneLoader::~SceneLoader() = default;

// The name must be in the project's list before a path is made from it. Parsing can add errors and
// still return a definition, so callers check both the pointer and the errors before they use the
// result.
std::shared_ptr<SceneDef> SceneLoader::read(const std::string& name, std::vector<std::string>& errors) {
    const ProjectConfig& project = engine_.project();
    AssetLibrary& assets = engine_.assets();
    if (std::find(project.scenes.begin(), project.scenes.end(), name) == project.scenes.end()) {
        errors.push_back("scene '" + name + "' is not in the scene list of project.json");
        return nullptr;
    }
    std::string text, why;
    std::string file = "scenes/" + name + ".json";
    if (!data::readFile(assets.path(file), text, &why)) {
        errors.push_back(file + ": cannot read " + assets.path(file) + ": " + why);
        return nullptr;
    }
    return data::parseScene(name, text, engine_, errors);
}

// Reading and parsing happen inside this call, so false leaves an earlier booking in place. A
// second success before the switch replaces the first: only the last scene booked is built.
bool SceneLoader::load(const std::string& name) {
    std::vector<std::string> errors;
    auto def = read(name, errors);
    for (const auto& e : errors) Log::line(e);
    if (!def || !errors.empty()) return false;
    pendingScene_ = def;
    return true;
}

// Searches by name at each call, so a scene listed twice gives its first position, and -1 means
// the current name is not in the list.
int SceneLoader::sceneIndex() const {
    const ProjectConfig& project = engine_.project();
    for (size_t i = 0; i < project.scenes.size(); ++i)
        if (project.scenes[i] == sceneName_) return static_cast<int>(i);
    return -1;
}

bool SceneLoader::load(int index) {
    const ProjectConfig& project = engine_.project();
    if (index < 0 || index >= static_cast<int>(project.scenes.size())) {
        Log::line("no scene at position " + std::to_string(index) + " of the scene list");
        return false;
    }
    return load(project.scenes[static_cast<size_t>(index)]);
}

// Nothing is read yet, so a bad name shows only later, as a failed load. The handle is shared with
// the Pending entry: the load goes on even if the caller drops it.
std::shared_ptr<SceneLoad> SceneLoader::loadAsync(const std::string& name) {
    auto load = std::make_shared<SceneLoad>();
    load->name_ = name;
    auto pending = std::make_unique<Pending>();
    pending->load = load;
    loads_.push_back(std::move(pending));
    return load;
}

std::shared_ptr<SceneLoad> SceneLoader::loadAsync(int index) {
    const ProjectConfig& project = engine_.project();
    // A position outside the list still gives the caller a handle: 7 of 5 scenes becomes the name
    // "#7", which stage 0 fails unless the list holds that very name.
    std::string name = index >= 0 && index < static_cast<int>(project.scenes.size())
                           ? project.scenes[static_cast<size_t>(index)]
                           : std::string("#") + std::to_string(index);
    return loadAsync(name);
}

bool SceneLoader::loadNow(const std::string& name, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    auto& errs = errors ? *errors : local;
    // The caller's list may already hold errors, so only its growth counts: with 2 before and 3
    // after, the load fails and just errs[2] is logged.
    size_t before = errs.size();
    auto def = read(name, errs);
    if (!def || errs.size() != before) {
        for (size_t i = before; i < errs.size(); ++i) Log::line(errs[i]);
        return false;
    }
    switchTo(def);
    return true;
}

// Does one stage and returns. A failure sets stage -1 and failed_, a finished switch sets stage 4,
// and switchIfDue removes the entry in both cases.
void SceneLoader::advance(Pending& p) {
    const ProjectConfig& project = engine_.project();
    AssetLibrary& assets = engine_.assets();
    SceneLoad& load = *p.load;
    // The work is cut into slices, one a frame, so the frame never blocks.
    switch (p.stage) {
        case 0: {
            std::string file = "scenes/" + load.name_ + ".json";
            if (std::find(project.scenes.begin(), project.scenes.end(), load.name_) == project.scenes.end() ||
                !data::readFile(assets.path(file), p.text)) {
                Log::line("scene '" + load.name_ + "' cannot be loaded");
                p.stage = -1;
                load.failed_ = true;
                return;
            }
            load.progress_ = 0.3;
            p.stage = 1;
            return;
        }
        case 1: {
            std::vector<std::string> errors;
            p.def = data::parseScene(load.name_, p.text, engine_, errors);
            p.text.clear();
            for (const auto& e : errors) Log::line(e);
            if (!p.def || !errors.empty()) {
                p.stage = -1;
                load.failed_ = true;
                return;
            }
            load.progress_ = 0.6;
            p.stage = 2;
            return;
        }
        case 2:
            // Warm the templates the scene places, so the switch itself is short.
            for (const auto& o : p.def->objects)
                if (!o.instanceOf.empty()) assets.find<Template>(o.instanceOf);
            load.progress_ = SceneLoad::kHeldProgress;
            p.stage = 3;
            return;
        case 3:
            // Stage 3 repeats each frame until activation is allowed. Even when it is allowed from
            // the start, the switch comes on the fourth call, after reading, parsing and warming.
            if (!load.allowActivation) return;
            // The switch comes before done_, so whoever waits on the handle sees it done only once
            // the new objects are in the world.
            switchTo(p.def);
            p.def.reset();
            load.progress_ = 1.0;
            load.done_ = true;
            p.stage = 4;
            return;
        default: return;
    }
}

void SceneLoader::switchIfDue() {
    if (pendingScene_) {
        // Emptied before the switch: code that runs while the scene is built may book another one,
        // which then waits for the next call instead of being wiped.
        auto def = std::move(pendingScene_);
        pendingScene_.reset();
        switchTo(def);
    }
    // Goes by index and asks the size again each time, because a slice that switches scenes may
    // run code that adds loads. The Pending entries are held by pointer, so the one being advanced
    // stays put when the vector grows.
    for (size_t i = 0; i < loads_.size(); ++i) advance(*loads_[i]);
    loads_.erase(std::remove_if(loads_.begin(), loads_.end(),
                                [](const std::unique_ptr<Pending>& p) { return p->stage < 0 || p->stage >= 4; }),
                 loads_.end());
}

// The old roots are destroyed and swept before any system hears of the change, and all systems
// hear of the unloading before the first hears of the new scene. Roots marked keepOnLoad_ stay
// through it.
void SceneLoader::switchTo(std::shared_ptr<SceneDef> def) {
    for (SceneObject* r : engine_.roots())
        if (!r->keepOnLoad_) engine_.destroy(r);
    engine_.sweep();
    for (System* s : engine_.systems_) s->sceneUnloaded();
    for (System* s : engine_.systems_) s->sceneBuilding(def->name);

    LoadContext ctx(engine_.registry(), &engine_.assets());
    ctx.file = def->file;
    std::vector<SceneObject*> newRoots;
    for (const auto& od : def->objects)
        if (SceneObject* o = engine_.instantiate(od, ctx, nullptr)) newRoots.push_back(o);
    // References are resolved only after every root has been made, since an object may point to
    // one placed later in the file.
    ctx.resolveReferences(nullptr, newRoots);
    for (const auto& e : ctx.errors()) Log::line(e);
    // Set before enterWorld, so code run from there already reads the new scene's name and object
    // count.
    sceneName_ = def->name;
    objectsAtStart_ = 0;
    // Counts every living object, those kept from the old scene included, not just what this file
    // placed.
    for (const auto& o : engine_.objects_)
        if (o->alive()) ++objectsAtStart_;
    engine_.enterWorld(newRoots);
}

}  // namespace internal

namespace Scenes {
// The result is dropped here: a failure shows only in the log, and without an engine nothing
// happens.
void load(const std::string& name) {
    if (Engine::current()) Engine::current()->loadScene(name);
}
void load(int index) {
    if (Engine::current()) Engine::current()->loadScene(index);
}
std::shared_ptr<SceneLoad> loadAsync(const std::string& name) {
    return Engine::current() ? Engine::current()->loadSceneAsync(name) : nullptr;
}
std::shared_ptr<SceneLoad> loadAsync(int index) {
    return Engine::current() ? Engine::current()->loadSceneAsync(index) : nullptr;
}
std::string activeName() { return Engine::current() ? Engine::current()->sceneName() : std::string(); }
int activeIndex() { return Engine::current() ? Engine::current()->sceneIndex() : -1; }
}  // namespace Scenes

}  // namespace rd
