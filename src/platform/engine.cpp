#include "engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "data.h"
#include "log.h"
#include "random.h"
#include "settings.h"

namespace rd {

namespace {
Engine* gCurrent = nullptr;
const auto gProcessStart = std::chrono::steady_clock::now();
int64_t toUs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }

void forEachInTree(SceneObject* root, const std::function<void(SceneObject*)>& fn) {
    fn(root);
    for (SceneObject* c : root->children()) forEachInTree(c, fn);
}
}  // namespace

int ProjectConfig::layerIndex(const std::string& name) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (!name.empty() && layers[i] == name) return static_cast<int>(i);
    return -1;
}

std::string ProjectConfig::setting(const std::string& key, const std::string& fallback) const {
    for (const auto& [k, v] : settings)
        if (k == key) return v;
    return fallback;
}

Engine::Engine(EngineConfig config) : config_(std::move(config)), assets_(config_.assetsDir) {
    gCurrent = this;
    Random::seed(config_.seeded ? config_.seed
                                : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    ownSettings_ = std::make_unique<SettingsStore>();
    settings_ = ownSettings_.get();
    project_.scenes.clear();
    assets_.registerKind<Template>(
        [this](const std::string& name, std::string& error) -> std::unique_ptr<Template> {
            std::string file = "templates/" + name + ".json", text;
            if (!data::readFile(assets_.path(file), text)) {
                error = "no file " + file;
                return nullptr;
            }
            Value v;
            if (!data::parseJson(text, v, error)) {
                error = file + ": " + error;
                return nullptr;
            }
            auto def = std::make_shared<ObjectDef>();
            std::vector<std::string> errors;
            data::parseObject(v, *this, file, *def, errors);
            if (!errors.empty()) {
                error = errors.front();
                return nullptr;
            }
            if (def->name.empty()) def->name = name;
            return std::make_unique<Template>(name, std::move(def));
        },
        [this] { return data::listFiles(assets_.path("templates"), ".json"); });
}

Engine::~Engine() {
    // Routines first: their frames may hold Refs and strings, never objects.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    updateList_.clear();
    fixedList_.clear();
    objects_.clear();
    if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::current() { return gCurrent; }

void Engine::removeSystem(System* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

// ---- Objects ----

SceneObject* Engine::create(const std::string& name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(name);
    SceneObject* o = obj.get();
    o->engine_ = this;
    objects_.push_back(std::move(obj));
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    }
    enterWorld({o});
    return o;
}

Component* Engine::addComponent(SceneObject* obj, std::type_index type,
                                std::function<std::unique_ptr<Component>()> make) {
    if (!obj || !obj->alive()) return nullptr;
    Component* c = obj->addComponent(make(), registry_.find(type));
    if (obj->activeInHierarchy()) {
        c->onActiveChanged(true);
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            // Its first frame is booked before its on-creation runs, so that
            // whatever it clones there gets its own first frame after it.
            queueFirstFrame(b);
            b->created_ = true;
            b->onCreate();
            if (obj->activeInHierarchy() && b->enabled()) b->onActivate();
        }
    }
    return c;
}

SceneObject* Engine::instantiate(const ObjectDef& def, LoadContext& ctx, SceneObject* parent) {
    SceneObject* o = nullptr;
    if (!def.instanceOf.empty()) {
        std::string why;
        const Template* t = assets_.find<Template>(def.instanceOf, &why);
        if (!t) {
            ctx.error(def.path + "/instance", why);
            return nullptr;
        }
        if (instanceDepth_ >= 16) {
            ctx.error(def.path + "/instance", "templates place each other in a loop ('" + def.instanceOf + "')");
            return nullptr;
        }
        LoadContext inner(registry_, &assets_);
        inner.file = t->def().file;
        ++instanceDepth_;
        o = instantiate(t->def(), inner, parent);
        --instanceDepth_;
        if (o) inner.resolveReferences(o, {});
        ctx.takeErrors(inner);
        if (!o) return nullptr;
        if (!def.name.empty()) o->name_ = def.name;
        applyOverrides(o, def, ctx);
        return o;
    }
    auto obj = std::make_unique<SceneObject>(def.name);
    o = obj.get();
    o->engine_ = this;
    o->tag_ = def.tag;
    o->layer_ = def.layer;
    o->activeSelf_ = def.active;
    o->localPosition_ = def.position;
    o->localRotation_ = def.rotation;
    o->localScale_ = def.scale;
    o->keepOnLoad_ = def.keepOnLoad;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    }
    objects_.push_back(std::move(obj));
    for (const auto& cd : def.components) {
        if (!cd.info) continue;
        Component* c = o->addComponent(cd.info->create(), cd.info);
        for (const auto& [name, value] : cd.fields)
            if (const FieldInfo* f = cd.info->field(name)) f->read(c, value, ctx);
    }
    for (const auto& child : def.children) instantiate(child, ctx, o);
    return o;
}

void Engine::applyOverrides(SceneObject* o, const ObjectDef& def, LoadContext& ctx) {
    if (def.tag != "Untagged") o->tag_ = def.tag;
    if (def.layer != 0) o->layer_ = def.layer;
    if (def.hasActive) o->activeSelf_ = def.active;
    if (def.hasPosition) o->localPosition_ = def.position;
    if (def.hasRotation) o->localRotation_ = def.rotation;
    if (def.hasScale) o->localScale_ = def.scale;
    o->keepOnLoad_ = o->keepOnLoad_ || def.keepOnLoad;
    std::map<const TypeInfo*, size_t> seen;
    for (const auto& cd : def.components) {
        if (!cd.info) continue;
        size_t nth = seen[cd.info]++;
        Component* c = nullptr;
        size_t k = 0;
        for (const auto& existing : o->components_)
            if (existing->type() == cd.info && k++ == nth) {
                c = existing.get();
                break;
            }
        if (!c) c = o->addComponent(cd.info->create(), cd.info);
        for (const auto& [name, value] : cd.fields)
            if (const FieldInfo* f = cd.info->field(name)) f->read(c, value, ctx);
    }
    for (const auto& child : def.children) {
        SceneObject* existing = child.instanceOf.empty() && !child.name.empty() ? o->find(child.name) : nullptr;
        if (existing) applyOverrides(existing, child, ctx);
        else instantiate(child, ctx, o);
    }
}

Vec3 Engine::templateRotation(const ObjectDef& def) {
    if (def.hasRotation || def.instanceOf.empty()) return def.rotation;
    const Template* base = assets_.find<Template>(def.instanceOf);
    return base ? templateRotation(base->def()) : def.rotation;
}

void Engine::enterWorld(const std::vector<SceneObject*>& roots) {
    std::vector<SceneObject*> changed;
    for (SceneObject* r : roots) {
        if (!r) continue;
        forEachInTree(r, [](SceneObject* o) {
            o->inWorld_ = true;
            o->activeInHierarchy_ = false;
        });
        bool parentActive = r->parent_ ? r->parent_->activeInHierarchy_ : true;
        r->propagateActive(parentActive, changed);
    }
    activationChanged(changed, true);
}

void Engine::activationChanged(const std::vector<SceneObject*>& changed, bool active) {
    for (SceneObject* o : changed) {
        if (!o->alive() || o->activeInHierarchy_ != active) continue;  // changed back meanwhile
        // Indexes, not iterators: a step may add components to its own object.
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (!c->alive()) continue;
            c->onActiveChanged(active);
            auto* b = dynamic_cast<Behaviour*>(c);
            if (!b) continue;
            if (active) {
                // The first frame is booked before on-creation and on-activation
                // run: objects cloned inside them are queued after their creator.
                if (b->enabled()) queueFirstFrame(b);
                if (!b->created_) {
                    b->created_ = true;
                    b->onCreate();
                }
                if (o->activeInHierarchy_ && b->enabled() && b->alive()) b->onActivate();
            } else {
                stopRoutinesOf(b);
                if (b->created_ && b->enabled()) b->onDeactivate();
            }
            if (o->activeInHierarchy_ != active) break;
        }
    }
}

void Engine::behaviourEnabledChanged(Behaviour* b) {
    SceneObject* o = b->object();
    if (!o || !o->activeInHierarchy() || !b->created_) return;
    if (b->enabled()) {
        queueFirstFrame(b);
        b->onActivate();
    } else {
        stopRoutinesOf(b);
        b->onDeactivate();
    }
}

void Behaviour::onEnabledChanged() {
    if (object() && object()->engine()) object()->engine()->behaviourEnabledChanged(this);
}

void Engine::queueFirstFrame(Behaviour* b) {
    if (b->started_ || b->firstFrameQueued_) return;
    b->firstFrameQueued_ = true;
    firstFrameQueue_.emplace_back(Ref<Behaviour>(b), frameCount_);
}

void Engine::registerBehaviour(Behaviour* b) {
    if (b->inUpdateList_) return;
    b->inUpdateList_ = true;
    updateList_.push_back(b);
    fixedList_.push_back(b);
}

SceneObject* Engine::clone(const Template* tmpl, Vec3 position, Vec3 rotation, SceneObject* parent) {
    if (!tmpl) return nullptr;
    LoadContext ctx(registry_, &assets_);
    ctx.file = tmpl->def().file;
    SceneObject* root = instantiate(tmpl->def(), ctx, nullptr);
    if (!root) return nullptr;
    ctx.resolveReferences(root, {});
    for (const auto& e : ctx.errors()) Log::line(e);
    root->keepOnLoad_ = false;
    if (parent && parent->alive()) {
        root->parent_ = parent;
        parent->children_.push_back(root);
    }
    root->setPosition(position);
    root->setRotation(rotation);
    enterWorld({root});
    return root;
}

SceneObject* Engine::clone(const Template* tmpl, Vec3 position) {
    if (!tmpl) return nullptr;
    return clone(tmpl, position, templateRotation(tmpl->def()));
}

void Engine::destroy(SceneObject* obj) {
    if (!obj || !obj->alive()) return;
    if (obj->activeInHierarchy_) {
        std::vector<SceneObject*> changed;
        forEachInTree(obj, [&](SceneObject* o) {
            if (o->alive() && o->activeInHierarchy_) {
                o->activeInHierarchy_ = false;
                changed.push_back(o);
            }
        });
        activationChanged(changed, false);
    }
    forEachInTree(obj, [&](SceneObject* o) {
        if (!o->alive()) return;
        o->activeInHierarchy_ = false;
        for (auto& c : o->components_) {
            if (!c->alive()) continue;
            c->onDestroyed();
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) stopRoutinesOf(b);
            c->markDead();
        }
        o->markDead();
    });
    anyDead_ = true;
}

void Engine::keepOnLoad(SceneObject* obj) {
    if (!obj || !obj->alive()) return;
    if (obj->parent_) obj->setParent(nullptr, true);
    obj->keepOnLoad_ = true;
}

SceneObject* Engine::findWithTag(const std::string& tag) const {
    for (const auto& o : objects_)
        if (o->alive() && o->inWorld_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Engine::findAllWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (o->alive() && o->inWorld_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

SceneObject* Engine::findPath(const std::string& path) const {
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    for (const auto& o : objects_) {
        if (!o->alive() || !o->inWorld_ || o->parent_ || o->name_ != first) continue;
        if (slash == std::string::npos) return o.get();
        if (SceneObject* found = o->find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

std::vector<SceneObject*> Engine::objects() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (o->alive() && o->inWorld_) out.push_back(o.get());
    return out;
}

std::vector<SceneObject*> Engine::roots() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (o->alive() && o->inWorld_ && !o->parent_) out.push_back(o.get());
    return out;
}

void Engine::discard(SceneObject* root) {
    // Only for trees that never entered the world: no step has run on them.
    std::vector<SceneObject*> tree;
    forEachInTree(root, [&](SceneObject* o) { tree.push_back(o); });
    if (root->parent_) {
        auto& sib = root->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), root), sib.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const std::unique_ptr<SceneObject>& o) {
                                      return std::find(tree.begin(), tree.end(), o.get()) != tree.end();
                                  }),
                   objects_.end());
}

// ---- Frame loop ----

void Engine::frame(double unscaledDt) {
    if (unscaledDt < 0) unscaledDt = 0;
    if (unscaledDt > maxDelta) unscaledDt = maxDelta;
    ++frameCount_;
    unscaledDelta_ = toUs(unscaledDt);
    delta_ = static_cast<int64_t>(std::llround(static_cast<double>(unscaledDelta_) * timeScale_));
    unscaledTime_ += unscaledDelta_;
    time_ += delta_;

    using Clock = std::chrono::steady_clock;
    auto mark = Clock::now();
    auto lap = [&mark](int64_t& into) {
        auto now = Clock::now();
        into += std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark).count();
        mark = now;
    };
    for (System* s : systems_) s->input();
    lap(cost_.input);
    runFixedSteps();
    lap(cost_.physics);
    runFirstFrames();
    runUpdates();
    runRoutines();
    runTimers();
    lap(cost_.logic);
    for (System* s : systems_) s->animate();
    lap(cost_.animation);
    for (System* s : systems_) s->endOfFrame();
    switchSceneIfDue();
    sweep();
    lap(cost_.sweep);
    for (System* s : systems_) s->draw();
    lap(cost_.draw);
    if (settings_) settings_->tick();
    ++cost_.frames;
}

void Engine::runFixedSteps() {
    const int64_t step = toUs(fixedStep);
    fixedAccumulator_ += delta_;
    int steps = 0;
    while (fixedAccumulator_ >= step && steps < maxFixedStepsPerFrame) {
        size_t n = fixedList_.size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = fixedList_[i];
            if (b->alive() && !b->skipsFixedUpdate_ && b->isActiveAndEnabled()) b->fixedUpdate();
        }
        for (System* s : systems_) s->physicsStep(fixedStep);
        fixedAccumulator_ -= step;
        ++steps;
    }
    // After a stall, drop the steps that did not fit rather than spiral.
    if (fixedAccumulator_ > step) fixedAccumulator_ = step;
}

void Engine::runFirstFrames() {
    size_t n = firstFrameQueue_.size();
    std::vector<std::pair<Ref<Behaviour>, int64_t>> keep;
    for (size_t i = 0; i < n; ++i) {
        auto [ref, frame] = firstFrameQueue_[i];
        Behaviour* b = ref.get();
        if (!b) continue;
        if (frame >= frameCount_) {
            keep.emplace_back(ref, frame);
            continue;
        }
        b->firstFrameQueued_ = false;
        if (b->started_ || !b->isActiveAndEnabled()) continue;  // queued again when it is next activated
        b->started_ = true;
        b->onFirstFrame();
        registerBehaviour(b);
    }
    // Entries added by the calls above wait for the next frame.
    for (size_t i = n; i < firstFrameQueue_.size(); ++i) keep.push_back(firstFrameQueue_[i]);
    firstFrameQueue_ = std::move(keep);
}

void Engine::runUpdates() {
    size_t n = updateList_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = updateList_[i];
        if (b->alive() && !b->skipsUpdate_ && b->isActiveAndEnabled()) b->update();
    }
}

RoutineId Engine::startRoutine(Behaviour* owner, Routine::Handle h) {
    RoutineId id = nextRoutineId_++;
    h.promise().owner = owner->id();
    h.promise().wait = {};
    h.resume();  // up to its first wait, as the caller expects
    if (h.done()) {
        h.destroy();
        return id;
    }
    routines_.push_back({id, owner->id(), h, nullptr});
    return id;
}

void Engine::startChildRoutine(ObjectId owner, Routine::Handle h, std::shared_ptr<bool> done) {
    routines_.push_back({nextRoutineId_++, owner, h, std::move(done)});
}

void Engine::stopRoutine(RoutineId id) {
    for (auto& r : routines_)
        if (r.id == id) r.stopped = true;
}

bool Engine::routineRunning(RoutineId id) const {
    for (const auto& r : routines_)
        if (r.id == id) return !r.stopped && r.handle && !r.handle.done();
    return false;
}

void Engine::stopRoutinesOf(const Behaviour* owner) {
    for (auto& r : routines_)
        if (r.owner == owner->id()) r.stopped = true;
}

void Engine::runRoutines() {
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        if (routines_[i].stopped) continue;
        if (!handles::lookup(routines_[i].owner)) {
            routines_[i].stopped = true;
            continue;
        }
        Routine::Handle h = routines_[i].handle;
        RoutineWait& w = h.promise().wait;
        bool ready = false;
        switch (w.kind) {
            case RoutineWait::Kind::None: ready = true; break;
            case RoutineWait::Kind::Scaled: ready = frameCount_ > w.beganFrame && time_ >= w.until; break;
            case RoutineWait::Kind::Real: ready = frameCount_ > w.beganFrame && unscaledTime_ >= w.until; break;
            case RoutineWait::Kind::NextFrame: ready = frameCount_ >= w.until; break;
            case RoutineWait::Kind::Until: ready = !w.ready || w.ready(); break;
        }
        if (!ready) continue;
        h.promise().wait = {};
        h.resume();
        // The vector may have grown during resume: index again.
        if (h.done()) {
            routines_[i].stopped = true;
            if (routines_[i].done) *routines_[i].done = true;
        }
    }
    // Frames are destroyed here, outside any resume.
    for (auto& r : routines_)
        if (r.stopped) {
            if (r.done) *r.done = true;
            r.handle.destroy();
            r.handle = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
                    routines_.end());
}

void Engine::addTimer(Behaviour* owner, const std::string& op, double first, double period, bool once) {
    const std::string type = owner->type() ? owner->type()->name : std::string("?");
    const OpInfo* info = owner->type() ? owner->type()->op(op) : nullptr;
    if (!info) {
        Log::line("repeating timer: " + type + " has no operation '" + op + "'");
        return;
    }
    if (info->arg != ArgKind::None) {
        Log::line("repeating timer: " + type + "." + op + " needs " + argKindName(info->arg) +
                  ", which a timer cannot give it");
        return;
    }
    timers_.push_back({owner->id(), op, nullptr, time_ + toUs(first), toUs(period), once || period <= 0});
}

void Engine::addTimer(Behaviour* owner, const std::string& key, std::function<void(Behaviour*)> call, double first,
                      double period, bool once) {
    if (!call) return;
    timers_.push_back({owner->id(), key, std::move(call), time_ + toUs(first), toUs(period), once || period <= 0});
}

void Engine::cancelTimers(const Behaviour* owner, const std::string& op) {
    for (auto& t : timers_)
        if (t.owner == owner->id() && (op.empty() || t.op == op)) t.cancelled = true;
}

bool Engine::hasTimer(const Behaviour* owner, const std::string& op) const {
    for (const auto& t : timers_)
        if (!t.cancelled && t.owner == owner->id() && (op.empty() || t.op == op)) return true;
    return false;
}

void Engine::runTimers() {
    size_t n = timers_.size();
    for (size_t i = 0; i < n; ++i) {
        // Copy what is needed: a call may add timers and move the vector.
        for (int guard = 0; guard < 1000; ++guard) {
            TimerEntry& t = timers_[i];
            if (t.cancelled || time_ < t.next) break;
            auto* owner = static_cast<Behaviour*>(handles::lookup(t.owner));
            if (!owner) {
                t.cancelled = true;
                break;
            }
            std::string op = t.op;
            auto call = t.call;
            if (t.once) t.cancelled = true;
            else t.next += t.period;
            if (call) call(owner);
            else Registry::call(owner, op);
        }
    }
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const TimerEntry& t) { return t.cancelled || !handles::lookup(t.owner); }),
                  timers_.end());
}

void Engine::sweep() {
    if (!anyDead_) {
        // Still drop behaviours that turned out to need no per-frame step.
        auto idle = [](Behaviour* b) { return b->skipsUpdate_; };
        if (std::any_of(updateList_.begin(), updateList_.end(), idle))
            updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(), idle), updateList_.end());
        auto idleFixed = [](Behaviour* b) { return b->skipsFixedUpdate_; };
        if (std::any_of(fixedList_.begin(), fixedList_.end(), idleFixed))
            fixedList_.erase(std::remove_if(fixedList_.begin(), fixedList_.end(), idleFixed), fixedList_.end());
        return;
    }
    anyDead_ = false;
    updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(),
                                     [](Behaviour* b) { return !b->alive() || b->skipsUpdate_; }),
                      updateList_.end());
    fixedList_.erase(std::remove_if(fixedList_.begin(), fixedList_.end(),
                                    [](Behaviour* b) { return !b->alive() || b->skipsFixedUpdate_; }),
                     fixedList_.end());
    for (auto& r : routines_)
        if (!r.stopped && !handles::lookup(r.owner)) r.stopped = true;
    for (auto& r : routines_)
        if (r.stopped && r.handle) {
            if (r.done) *r.done = true;
            r.handle.destroy();
            r.handle = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
                    routines_.end());
    for (const auto& o : objects_) {
        if (!o->alive()) continue;
        auto& ch = o->children_;
        ch.erase(std::remove_if(ch.begin(), ch.end(), [](SceneObject* c) { return !c->alive(); }), ch.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<SceneObject>& o) { return !o->alive(); }),
                   objects_.end());
}

void Engine::quit() {
    if (quitDone_) return;
    quitDone_ = true;
    for (const auto& o : objects_) {
        if (!o->alive() || !o->inWorld_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->components_[i].get()); b && b->alive() && b->created_)
                b->onQuit();
    }
    for (System* s : systems_) s->quit();
    if (settings_) settings_->saveDurable();
}

void Engine::enterBackground() {
    if (settings_) settings_->saveDurable();
}

// ---- Scenes ----

std::shared_ptr<SceneDef> Engine::readScene(const std::string& name, std::vector<std::string>& errors) {
    if (std::find(project_.scenes.begin(), project_.scenes.end(), name) == project_.scenes.end()) {
        errors.push_back("scene '" + name + "' is not in the scene list of project.json");
        return nullptr;
    }
    std::string text;
    std::string file = "scenes/" + name + ".json";
    if (!data::readFile(assets_.path(file), text)) {
        errors.push_back(file + ": cannot read " + assets_.path(file));
        return nullptr;
    }
    return data::parseScene(name, text, *this, errors);
}

bool Engine::loadScene(const std::string& name) {
    std::vector<std::string> errors;
    auto def = readScene(name, errors);
    for (const auto& e : errors) Log::line(e);
    if (!def || !errors.empty()) return false;
    pendingScene_ = def;
    return true;
}

int Engine::sceneIndex() const {
    for (size_t i = 0; i < project_.scenes.size(); ++i)
        if (project_.scenes[i] == sceneName_) return static_cast<int>(i);
    return -1;
}

bool Engine::loadScene(int index) {
    if (index < 0 || index >= static_cast<int>(project_.scenes.size())) {
        Log::line("no scene at position " + std::to_string(index) + " of the scene list");
        return false;
    }
    return loadScene(project_.scenes[static_cast<size_t>(index)]);
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(const std::string& name) {
    auto load = std::make_shared<SceneLoad>();
    load->name_ = name;
    loads_.push_back(load);
    return load;
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int index) {
    std::string name = index >= 0 && index < static_cast<int>(project_.scenes.size())
                           ? project_.scenes[static_cast<size_t>(index)]
                           : std::string("#") + std::to_string(index);
    return loadSceneAsync(name);
}

bool Engine::loadSceneNow(const std::string& name, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    auto& errs = errors ? *errors : local;
    size_t before = errs.size();
    auto def = readScene(name, errs);
    if (!def || errs.size() != before) {
        for (size_t i = before; i < errs.size(); ++i) Log::line(errs[i]);
        return false;
    }
    switchTo(def);
    return true;
}

void Engine::advanceLoad(SceneLoad& load) {
    // The work is cut into slices, one a frame, so the frame never blocks.
    switch (load.stage_) {
        case 0: {
            std::string file = "scenes/" + load.name_ + ".json";
            if (std::find(project_.scenes.begin(), project_.scenes.end(), load.name_) == project_.scenes.end() ||
                !data::readFile(assets_.path(file), load.text_)) {
                Log::line("scene '" + load.name_ + "' cannot be loaded");
                load.stage_ = -1;
                return;
            }
            load.progress_ = 0.3;
            load.stage_ = 1;
            return;
        }
        case 1: {
            std::vector<std::string> errors;
            load.def_ = data::parseScene(load.name_, load.text_, *this, errors);
            load.text_.clear();
            for (const auto& e : errors) Log::line(e);
            if (!load.def_ || !errors.empty()) {
                load.stage_ = -1;
                return;
            }
            load.progress_ = 0.6;
            load.stage_ = 2;
            return;
        }
        case 2:
            // Warm the templates the scene places, so the switch itself is short.
            for (const auto& o : load.def_->objects)
                if (!o.instanceOf.empty()) assets_.find<Template>(o.instanceOf);
            load.progress_ = SceneLoad::kHeldProgress;
            load.stage_ = 3;
            return;
        case 3:
            if (!load.allowActivation) return;
            switchTo(load.def_);
            load.def_.reset();
            load.progress_ = 1.0;
            load.done_ = true;
            load.stage_ = 4;
            return;
        default: return;
    }
}

void Engine::switchSceneIfDue() {
    if (pendingScene_) {
        auto def = std::move(pendingScene_);
        pendingScene_.reset();
        switchTo(def);
    }
    for (size_t i = 0; i < loads_.size(); ++i) advanceLoad(*loads_[i]);
    loads_.erase(std::remove_if(loads_.begin(), loads_.end(),
                                [](const std::shared_ptr<SceneLoad>& l) { return l->stage_ < 0 || l->stage_ >= 4; }),
                 loads_.end());
}

void Engine::switchTo(std::shared_ptr<SceneDef> def) {
    for (SceneObject* r : roots())
        if (!r->keepOnLoad_) destroy(r);
    sweep();
    for (System* s : systems_) s->sceneUnloaded();

    LoadContext ctx(registry_, &assets_);
    ctx.file = def->file;
    std::vector<SceneObject*> newRoots;
    for (const auto& od : def->objects)
        if (SceneObject* o = instantiate(od, ctx, nullptr)) newRoots.push_back(o);
    ctx.resolveReferences(nullptr, newRoots);
    for (const auto& e : ctx.errors()) Log::line(e);
    sceneName_ = def->name;
    enterWorld(newRoots);
}

std::vector<std::string> Engine::checkData() {
    std::vector<std::string> errors;
    // Every scene of the list, instantiated without running a step.
    for (const auto& name : project_.scenes) {
        auto def = readScene(name, errors);
        if (!def) continue;
        LoadContext ctx(registry_, &assets_);
        ctx.file = def->file;
        std::vector<SceneObject*> made;
        for (const auto& od : def->objects)
            if (SceneObject* o = instantiate(od, ctx, nullptr)) made.push_back(o);
        ctx.resolveReferences(nullptr, made);
        for (const auto& e : ctx.errors()) errors.push_back(e);
        for (SceneObject* o : made) discard(o);
    }
    // Every file in scenes/ must be in the list, or it is dead data.
    for (const auto& name : data::listFiles(assets_.path("scenes"), ".json"))
        if (std::find(project_.scenes.begin(), project_.scenes.end(), name) == project_.scenes.end())
            errors.push_back("scenes/" + name + ".json: not in the scene list of project.json");
    // Every asset of every kind, templates instantiated like scenes.
    for (auto& [type, kind] : assets_.kinds()) {
        if (!kind.names) continue;
        for (const auto& name : kind.names()) {
            std::string why;
            std::shared_ptr<void> asset;
            if (auto it = kind.loaded.find(name); it != kind.loaded.end()) asset = it->second;
            else if (kind.load) asset = kind.load(name, why);
            if (!asset) {
                errors.push_back(kind.kind + " '" + name + "': " + why);
                continue;
            }
            kind.loaded[name] = asset;
            if (type == std::type_index(typeid(Template))) {
                const auto* t = static_cast<const Template*>(asset.get());
                LoadContext ctx(registry_, &assets_);
                ctx.file = t->def().file;
                if (SceneObject* o = instantiate(t->def(), ctx, nullptr)) {
                    ctx.resolveReferences(o, {});
                    discard(o);
                }
                for (const auto& e : ctx.errors()) errors.push_back(e);
            }
        }
    }
    return errors;
}

// ---- Game-facing access ----

SceneObject* clone(const Template* tmpl, Vec3 position, Vec3 rotation) {
    Engine* e = Engine::current();
    return e ? e->clone(tmpl, position, rotation) : nullptr;
}
SceneObject* clone(const Template* tmpl, Vec3 position) {
    Engine* e = Engine::current();
    return e ? e->clone(tmpl, position) : nullptr;
}
void destroy(SceneObject* obj) {
    if (Engine* e = Engine::current()) e->destroy(obj);
}
void keepOnLoad(SceneObject* obj) {
    if (Engine* e = Engine::current()) e->keepOnLoad(obj);
}
SceneObject* findWithTag(const std::string& tag) {
    Engine* e = Engine::current();
    return e ? e->findWithTag(tag) : nullptr;
}

namespace Time {
float deltaTime() { return Engine::current() ? float(Engine::current()->deltaUs()) * 1e-6f : 0.f; }
float unscaledDeltaTime() { return Engine::current() ? float(Engine::current()->unscaledDeltaUs()) * 1e-6f : 0.f; }
float timeScale() { return Engine::current() ? Engine::current()->timeScale() : 1.f; }
void setTimeScale(float scale) {
    if (Engine::current()) Engine::current()->setTimeScale(scale);
}
double time() { return Engine::current() ? double(Engine::current()->timeUs()) * 1e-6 : 0.0; }
double unscaledTime() { return Engine::current() ? double(Engine::current()->unscaledTimeUs()) * 1e-6 : 0.0; }
double realtime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - gProcessStart).count();
}
int targetFrameRate() { return Engine::current() ? Engine::current()->targetFrameRate() : 60; }
void setTargetFrameRate(int fps) {
    if (Engine::current()) Engine::current()->setTargetFrameRate(fps);
}
float fixedDeltaTime() { return Engine::current() ? float(Engine::current()->fixedStep) : 1.f / 60.f; }
int64_t frameCount() { return Engine::current() ? Engine::current()->frameCount() : 0; }
}  // namespace Time

namespace Scenes {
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
