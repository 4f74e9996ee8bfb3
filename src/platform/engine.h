// The engine: the world of scene objects, the frame loop and its phases, time,
// timed routines and repeating timers, scene loading and the project settings.
// One engine exists at a time; game code reaches it through the free functions
// at the bottom (clone, destroy, findWithTag, ...) and the Time and Scenes namespaces.
// The frame loop, routines and timers run in the scheduler (internal/scheduler.h),
// which owns the clocks the engine reads; scenes load through the scene loader
// (internal/scene_loader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets.h"
#include "behaviour.h"
#include "object.h"
#include "registry.h"
#include "value.h"

namespace rd {

class SettingsStore;
struct ComponentDef;
struct SceneDef;

namespace internal {
class Scheduler;
class SceneLoader;
}  // namespace internal

// An engine part that takes its turn in the frame: input, physics, animation, drawing.
class System {
public:
    virtual ~System() = default;
    virtual void input() {}
    // After every system's input phase, before the world moves: what the
    // frame's logic will see of the screen and the input is settled.
    virtual void afterInput() {}
    // One fixed physics step: advance the world by dt, then deliver its contacts.
    virtual void physicsStep(double /*dt*/) {}
    virtual void animate() {}
    // After the frame's logic and animation, before destroyed objects are freed.
    virtual void endOfFrame() {}
    virtual void draw() {}
    virtual void sceneUnloaded() {}
    // The old scene is gone and the named one is about to be built: nothing
    // of it exists yet.
    virtual void sceneBuilding(const std::string& /*name*/) {}
    virtual void quit() {}
    // --check-data: adds what is wrong with the part's own data in project.json.
    virtual void checkData(std::vector<std::string>& /*errors*/) {}
};

// assets/project.json.
struct ProjectConfig {
    std::vector<std::string> scenes;
    std::vector<std::string> tags;
    std::vector<std::string> layers;  // index = layer number; "" where unused
    std::vector<std::string> sortingLayers;
    int referenceWidth = 1280, referenceHeight = 720;
    int targetFrameRate = 60;
    std::vector<std::pair<std::string, std::string>> settings;  // named text settings
    Value raw;                                                  // the whole file, for engine parts' own sections

    int layerIndex(const std::string& name) const;
    std::string setting(const std::string& key, const std::string& fallback = {}) const;
    const Value* section(const std::string& key) const { return raw.member(key); }
};

// A scene load in the background: progress rises to 0.9 and holds there until
// activation is allowed; then the switch happens and the load is done.
//
// Waiting for the hold: compare with kHeldProgress, or ask heldForActivation().
// The progress is a double that reads exactly 0.9 while held, so
// `load->progress() == 0.9` matches; `== 0.9f` never would (0.9f is
// 0.89999997615814208984375 once widened), and a loading routine that waits
// for it would wait for ever.
class SceneLoad {
public:
    static constexpr double kHeldProgress = 0.9;
    double progress() const { return progress_; }
    bool heldForActivation() const { return progress_ == kHeldProgress && !done_; }
    bool isDone() const { return done_; }
    // The scene could not be read or parsed (the log says why); it never switches.
    bool failed() const { return failed_; }
    bool allowActivation = true;
    const std::string& sceneName() const { return name_; }

private:
    friend class internal::SceneLoader;
    std::string name_;
    double progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

// Where frame time went, summed over frames since the last reset (nanoseconds
// of wall-clock time), for benchmarks and the frame-time overlay.
struct FrameCost {
    int64_t frames = 0;
    int64_t input = 0, physics = 0, logic = 0, animation = 0, sweep = 0, draw = 0;
    int64_t total() const { return input + physics + logic + animation + sweep + draw; }
};

struct EngineConfig {
    std::string assetsDir;
    uint64_t seed = 0;
    bool seeded = false;
};

class Engine {
public:
    explicit Engine(EngineConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The live engine, or nullptr.
    static Engine* current();

    Registry& registry() { return registry_; }
    AssetLibrary& assets() { return assets_; }
    const ProjectConfig& project() const { return project_; }
    // Reads assets/project.json; false (with errors) when it is missing or wrong.
    bool loadProject(std::vector<std::string>& errors);
    void setProject(ProjectConfig config) { project_ = std::move(config); }
    void setSettings(SettingsStore* store) { settings_ = store; }
    SettingsStore* settings() const { return settings_; }
    void addSystem(System* system) { systems_.push_back(system); }
    void removeSystem(System* system);
    // The engine parts, in the order they take their turn in the frame.
    const std::vector<System*>& systems() const { return systems_; }

    // ---- Objects ----
    SceneObject* create(const std::string& name, SceneObject* parent = nullptr);
    template <class T>
    T* addComponent(SceneObject* obj) {
        return static_cast<T*>(addComponent(obj, typeid(T), [] { return std::unique_ptr<Component>(new T()); }));
    }
    Component* addComponent(SceneObject* obj, std::type_index type, std::function<std::unique_ptr<Component>()> make);
    // A live copy of a template; its behaviours are set up before this returns
    // when the template is active.
    SceneObject* clone(const Template* tmpl, Vec3 position, Vec3 rotation, SceneObject* parent = nullptr);
    SceneObject* clone(const Template* tmpl, Vec3 position);  // the template's own rotation
    // Marks the object and its subtree dead at once; freed after the frame.
    void destroy(SceneObject* obj);
    void keepOnLoad(SceneObject* obj);
    SceneObject* findWithTag(const std::string& tag) const;
    std::vector<SceneObject*> findAllWithTag(const std::string& tag) const;
    // By path of names from a top-level object: "HUD/Distance".
    SceneObject* findPath(const std::string& path) const;
    template <class T>
    T* findObjectOfType() const {
        for (const auto& o : objects_)
            if (o->activeInHierarchy())
                if (T* t = o->get<T>(); t && t->enabled()) return t;
        return nullptr;
    }
    // Every active, enabled component of the type, in creation order.
    template <class T>
    std::vector<T*> findObjectsOfType() const {
        std::vector<T*> out;
        for (const auto& o : objects_)
            if (o->activeInHierarchy())
                for (const auto& c : o->components())
                    if (c->alive())
                        if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled()) out.push_back(t);
        return out;
    }
    // Every live object in the world, in creation order.
    std::vector<SceneObject*> objects() const;
    std::vector<SceneObject*> roots() const;

    // ---- Frame loop ----
    // One frame: unscaledDt is the real time since the last frame in seconds.
    void frame(double unscaledDt);
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // Whether the player can end the program from the game (a browser page
    // cannot close itself); the platform says so before the first frame.
    bool canQuit() const { return canQuit_; }
    void setCanQuit(bool can) { canQuit_ = can; }
    const FrameCost& frameCost() const;
    void resetFrameCost();
    // The orderly end: every behaviour's on-quit, every system's quit, then the store is saved.
    void quit();
    // Called by the platform when the app goes to the background (a hidden
    // page, a minimised window): the store is saved at once.
    void enterBackground();
    // How many times the app went to the background so far: game code that
    // must react (a run pauses) compares it with the count it saw last.
    uint64_t backgroundCount() const { return backgrounds_; }

    // ---- Time (microsecond clocks, kept by the scheduler) ----
    int64_t timeUs() const;
    int64_t unscaledTimeUs() const;
    int64_t deltaUs() const;
    int64_t unscaledDeltaUs() const;
    // While time is held the world stands still: no steps, routines, timers or
    // animation run and neither clock moves (the scale reads 0), whatever the
    // game set; its own scale comes back when the hold ends, so a game that
    // was paused stays paused.
    float timeScale() const { return timeHeld() ? 0.f : timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    void holdTime(bool on) { timeHeld_ = on; }
    bool timeHeld() const { return timeHeld_ || watchHeld_; }
    // The scale the game set, whatever holds the world now.
    float ownTimeScale() const { return timeScale_; }
    // A paused replay holds the world the same way, apart from the upright screen's hold.
    void holdForWatch(bool on) { watchHeld_ = on; }
    // Where each frame's real time comes from: by default what the platform
    // measured; a replay gives the recorded one instead.
    void setFrameTimeSource(std::function<double(double measured)> source);
    // Sets both clocks (a replay starts them where the recorded run's were),
    // moving every pending wait and timer with them.
    void setClocks(int64_t scaledUs, int64_t unscaledUs);
    // Scaled time gathered towards the next fixed physics step.
    int64_t physicsBacklogUs() const;
    void setPhysicsBacklogUs(int64_t us);
    // The share of real time the world's clock runs at, under the time scale:
    // 0.5 plays everything that counts scaled time (steps, routines, timers,
    // physics, animation) at half speed, each physics step half as long so
    // that motion stays smooth. The game's own time scale reads as it set it.
    float worldSpeed() const { return worldSpeed_; }
    void setWorldSpeed(float share);
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    int64_t frameCount() const;
    double maxDelta = 0.1;
    double fixedStep = 1.0 / 60.0;
    int maxFixedStepsPerFrame = 5;

    // ---- Scenes ----
    bool loadScene(const std::string& name);
    bool loadScene(int index);
    std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);
    std::shared_ptr<SceneLoad> loadSceneAsync(int index);
    // Loads the scene now (between frames): for start-up and tests.
    bool loadSceneNow(const std::string& name, std::vector<std::string>* errors = nullptr);
    const std::string& sceneName() const;
    // The loaded scene's position in the project's scene list, or -1.
    int sceneIndex() const;
    // Objects alive when the scene had just been built, before any of its
    // behaviours ran: the scene's own plus those kept from earlier scenes. The
    // same for every load of a scene unless something outlives the scenes it
    // belongs to.
    size_t objectsAtSceneStart() const;

    // ---- Data ----
    // Validates every scene, template and other asset; returns every error.
    std::vector<std::string> checkData();
    // The tags the game's code asks for: once set, checkData also refuses an
    // object of a scene or a template tagged with any other (but the engine's own).
    void setKnownTags(std::vector<std::string> tags) { knownTags_ = std::move(tags); }
    // Builds a parsed scene's objects without running a step, and puts them
    // away again; returns the errors (checkData, the data loader's fuzzing).
    std::vector<std::string> checkScene(const SceneDef& def);
    // A check of data only an engine part knows how to read (its section of
    // project.json, its own asset files), run by checkData. One per name: a
    // part installed again replaces its own.
    using DataCheck = std::function<void(std::vector<std::string>& errors)>;
    void setDataCheck(const std::string& name, DataCheck check);
    void removeDataCheck(const std::string& name);

private:
    friend class SceneObject;
    friend class Behaviour;
    friend class Routine;
    friend class internal::SceneLoader;
    // Routines and timers, handed to the scheduler for Behaviour's own calls.
    RoutineId startRoutine(Behaviour* owner, Routine::Handle h);
    void stopRoutine(RoutineId id);
    bool routineRunning(RoutineId id) const;
    void stopRoutinesOf(const Behaviour* owner);
    // By name (checked against the owner's registered operations) or with the call itself.
    void addTimer(Behaviour* owner, const std::string& op, double first, double period, bool once);
    void addTimer(Behaviour* owner, const std::string& key, std::function<void(Behaviour*)> call, double first,
                  double period, bool once);
    void cancelTimers(const Behaviour* owner, const std::string& op);
    bool hasTimer(const Behaviour* owner, const std::string& op) const;
    // A routine awaited by another one runs under the same owner; `done` turns
    // true when it ends (or is stopped), which resumes the one that awaits it.
    void startChildRoutine(ObjectId owner, Routine::Handle h, std::shared_ptr<bool> done);
    void behaviourEnabledChanged(Behaviour* b);
    // Instantiates parsed object definitions (the loader's side of scenes and templates).
    SceneObject* instantiate(const ObjectDef& def, LoadContext& ctx, SceneObject* parent);
    // A template's own rotation, following variants down to their base.
    Vec3 templateRotation(const ObjectDef& def);
    void enterWorld(const std::vector<SceneObject*>& roots);
    // The scheduler's turn for the engine after the frame's end-of-frame step:
    // the booked scene switch, then freeing what died.
    void switchAndSweep();
    void activationChanged(const std::vector<SceneObject*>& changed, bool active);
    // Frees what died this frame (after the scene switch, before drawing).
    void sweep();
    void discard(SceneObject* root);
    // Adds an error for each object of the tree tagged with a tag the game does not know.
    void checkTags(const ObjectDef& def, std::vector<std::string>& errors) const;
    void applyOverrides(SceneObject* o, const ObjectDef& def, LoadContext& ctx);
    // Sets a component's fields from its definition, then runs its type's checks.
    void readFields(Component* c, const ComponentDef& cd, LoadContext& ctx);
    std::unique_ptr<SettingsStore> ownSettings_;
    std::vector<std::pair<std::string, DataCheck>> dataChecks_;
    std::vector<std::string> knownTags_;

    EngineConfig config_;
    Registry registry_;
    AssetLibrary assets_;
    ProjectConfig project_;
    SettingsStore* settings_ = nullptr;
    std::vector<System*> systems_;
    uint64_t backgrounds_ = 0;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::unique_ptr<internal::Scheduler> scheduler_;
    std::unique_ptr<internal::SceneLoader> scenes_;
    int instanceDepth_ = 0;
    bool anyDead_ = false;

    float timeScale_ = 1;
    float worldSpeed_ = 1;
    bool timeHeld_ = false;
    bool watchHeld_ = false;
    int targetFrameRate_ = 60;
    bool quitRequested_ = false;
    bool quitDone_ = false;
    bool canQuit_ = true;
};

// ---- Game-facing access to the live engine ----
SceneObject* clone(const Template* tmpl, Vec3 position, Vec3 rotation);
SceneObject* clone(const Template* tmpl, Vec3 position);
void destroy(SceneObject* obj);
void keepOnLoad(SceneObject* obj);
SceneObject* findWithTag(const std::string& tag);
template <class T>
T* findObjectOfType() {
    Engine* e = Engine::current();
    return e ? e->findObjectOfType<T>() : nullptr;
}
template <class T>
std::vector<T*> findObjectsOfType() {
    Engine* e = Engine::current();
    return e ? e->findObjectsOfType<T>() : std::vector<T*>{};
}

namespace Time {
float deltaTime();           // scaled, seconds
float unscaledDeltaTime();
float timeScale();
void setTimeScale(float scale);
// The world's share of real time (Engine::worldSpeed); 1 unless the game slows it.
float worldSpeed();
void setWorldSpeed(float share);
double time();               // scaled time since start
double unscaledTime();
double realtime();           // wall-clock seconds since the process started
int targetFrameRate();
void setTargetFrameRate(int fps);
float fixedDeltaTime();  // one physics step, in scaled time
int64_t frameCount();
}  // namespace Time

namespace Scenes {
void load(const std::string& name);
void load(int index);
std::shared_ptr<SceneLoad> loadAsync(const std::string& name);
std::shared_ptr<SceneLoad> loadAsync(int index);
std::string activeName();
// The loaded scene's position in the project's scene list (what a retry reloads), or -1.
int activeIndex();
}  // namespace Scenes

// The program the game runs in.
namespace Program {
// The game may offer to quit: true on the desktop, false in a browser page.
bool canQuit();
// Ends the program after this frame, as closing its window does: every
// behaviour's on-quit, then the store saved. Nothing where it cannot quit.
void quit();
}  // namespace Program

}  // namespace rd
