/*
 * Builds, activates, finds, destroys and checks the scene objects of the running world. Building
 * is kept apart from living: instantiate makes a silent tree from a parsed definition, enterWorld
 * then marks it as part of the world, and activationChanged calls its behaviours' steps. A tree
 * built just for checking goes to discard instead. The list objects_ owns the objects, while
 * parents, children and callers hold raw pointers. Destroying therefore marks objects dead at once
 * and leaves the freeing to sweep, so pointers still hold while callbacks run. Callbacks may
 * change the world themselves, which is why states are read again after them.
 */
#include "engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <unordered_set>

#include "data.h"
#include "internal/runs_system.h"
#include "internal/scene_loader.h"
#include "internal/scheduler.h"
#include "log.h"
#include "random.h"
#include "settings.h"

namespace rd {

namespace {
Engine* gCurrent = nullptr;

// Visits the parent before its children, depth first.
void forEachInTree(SceneObject* root, const std::function<void(SceneObject*)>& fn) {
    fn(root);
    for (SceneObject* c : root->children()) forEachInTree(c, fn);
}
}  // namespace

// Unused layers are stored as "", so an empty name must not match one. With the layers "Default",
// "", "UI", the name "UI" gives 2, while "" gives -1.
int ProjectConfig::layerIndex(const std::string& name) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (!name.empty() && layers[i] == name) return static_cast<int>(i);
    return -1;
}

// A linear search: when a key is listed twice, its first entry wins.
std::string ProjectConfig::setting(const std::string& key, const std::string& fallback) const {
    for (const auto& [k, v] : settings)
        if (k == key) return v;
    return fallback;
}

// config_ is declared before assets_ in the class, so it is already filled when assets_ takes the
// folder from it. Swapping the two members would hand over an unset string.
Engine::Engine(EngineConfig config) : config_(std::move(config)), assets_(config_.assetsDir) {
    // Set before the parts below are made, so that code reaching for Engine::current() during
    // their construction finds this engine.
    gCurrent = this;
    scheduler_ = std::make_unique<internal::Scheduler>(*this, [this] { switchAndSweep(); });
    scenes_ = std::make_unique<internal::SceneLoader>(*this);
    Random::seed(config_.seeded ? config_.seed
                                : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // The engine starts with a store of its own. setSettings swaps just the pointer in use; this
    // store stays owned here until the engine goes.
    ownSettings_ = std::make_unique<SettingsStore>();
    settings_ = ownSettings_.get();
    project_.scenes.clear();
    // Teaches the asset library to load templates by name and to list them. A file that cannot be
    // read, parsed or turned into a definition gives nullptr with the reason in `error`.
    assets_.registerKind<Template>(
        [this](const std::string& name, std::string& error) -> std::unique_ptr<Template> {
            std::string file = "templates/" + name + ".json", text, why;
            if (!data::readFile(assets_.path(file), text, &why)) {
                // Compares with the exact text readFile gives for a missing file; changing that
                // text there changes the message here.
                error = why == "no such file" ? "no file " + file : file + ": " + why;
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
            // One error refuses the whole template, and just the first is reported.
            if (!errors.empty()) {
                error = errors.front();
                return nullptr;
            }
            // A root without a name takes the template's name, so its copies can still be found by
            // name.
            if (def->name.empty()) def->name = name;
            return std::make_unique<Template>(name, std::move(def));
        },
        [this] { return data::listFiles(assets_.path("templates"), ".json"); });
}

Engine::~Engine() {
    // Routines first: their frames may hold Refs and strings, never objects.
    scheduler_->shutdown();
    objects_.clear();
    // A newer engine may have taken the place already; its pointer must stay.
    if (gCurrent == this) gCurrent = nullptr;
}

Engine* Engine::current() { return gCurrent; }

void Engine::removeSystem(System* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

// ---- Objects ----

SceneObject* Engine::create(const std::string& name, SceneObject* parent) {
    // The object is owned by the list and linked to its parent before enterWorld, which reads the
    // parent's active state.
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

// Adds a component to an object in use. On an active object the steps run here, before the call
// returns; on an inactive one they wait until activationChanged meets the behaviour with created_
// still false.
Component* Engine::addComponent(SceneObject* obj, std::type_index type,
                                std::function<std::unique_ptr<Component>()> make) {
    if (!obj || !obj->alive()) return nullptr;
    Component* c = obj->addComponent(make(), registry_.find(type));
    if (obj->activeInHierarchy()) {
        c->onActiveChanged(true);
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            // Its first frame is booked before its on-creation runs, so that
            // whatever it clones there gets its own first frame after it.
            scheduler_->queueFirstFrame(b);
            b->created_ = true;
            b->onCreate();
            // Looked up again, because onCreate may have switched off the object or the behaviour.
            if (obj->activeInHierarchy() && b->enabled()) b->onActivate();
        }
    }
    return c;
}

// Builds the tree of a definition without running a step; the caller then passes it to enterWorld
// or discard. A definition that places a template builds the template's own definition first, by
// recursion, and lays its changes over the result. Returns nullptr, with the error in ctx, when
// the template cannot be placed.
SceneObject* Engine::instantiate(const ObjectDef& def, LoadContext& ctx, SceneObject* parent) {
    SceneObject* o = nullptr;
    if (!def.instanceOf.empty()) {
        std::string why;
        const Template* t = assets_.find<Template>(def.instanceOf, &why);
        if (!t) {
            ctx.error(def.path + "/instance", why);
            return nullptr;
        }
        // The depth counts placements inside one another, not placements in total, as it drops
        // again after each. A template that contains itself is built through depths 0 to 15, and
        // the next placement, at 16, is refused instead of recursing until the stack runs out.
        if (instanceDepth_ >= 16) {
            ctx.error(def.path + "/instance", "templates place each other in a loop ('" + def.instanceOf + "')");
            return nullptr;
        }
        // The template gets a context of its own, so that its errors name its own file; takeErrors
        // then passes them on to the outer one.
        LoadContext inner(registry_, &assets_);
        inner.file = t->def().file;
        ++instanceDepth_;
        o = instantiate(t->def(), inner, parent);
        --instanceDepth_;
        // Must come before the new name and the overrides: the template's references are resolved
        // against the tree as its own file describes it.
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
    // Added before its children are built, so a parent stands ahead of them in objects_. Searches
    // that return the first match depend on this order.
    objects_.push_back(std::move(obj));
    for (const auto& cd : def.components) {
        if (!cd.info) continue;
        // Calls the object's own addComponent, not the engine's, so that no onCreate runs on a
        // half-built tree.
        Component* c = o->addComponent(cd.info->create(), cd.info);
        readFields(c, cd, ctx);
    }
    for (const auto& child : def.children) instantiate(child, ctx, o);
    return o;
}

// Fields the type does not know are passed over. The checks run after the last field is set, so a
// check may compare several fields; on an override they judge the template's values and the
// changes together.
void Engine::readFields(Component* c, const ComponentDef& cd, LoadContext& ctx) {
    for (const auto& [name, value] : cd.fields)
        if (const FieldInfo* f = cd.info->field(name)) f->read(c, value, ctx);
    for (const auto& check : cd.info->checks)
        if (std::string why = check(c); !why.empty()) ctx.error(cd.path, why);
}

// Tag and layer have no flag telling that they were given, so their defaults count as not given: a
// placement can move a copy from layer 3 to 5, but not back to 0. Likewise, keepOnLoad can be
// turned on here but not off.
void Engine::applyOverrides(SceneObject* o, const ObjectDef& def, LoadContext& ctx) {
    if (def.tag != kUntagged) o->tag_ = def.tag;
    if (def.layer != 0) o->layer_ = def.layer;
    if (def.hasActive) o->activeSelf_ = def.active;
    if (def.hasPosition) o->localPosition_ = def.position;
    if (def.hasRotation) o->localRotation_ = def.rotation;
    if (def.hasScale) o->localScale_ = def.scale;
    o->keepOnLoad_ = o->keepOnLoad_ || def.keepOnLoad;
    // Counts the entries met so far of each type, to pair the n-th entry with the n-th component.
    // If the copy has one component of a type and the definition lists two, the first entry (nth
    // 0) changes the existing one and the second (nth 1) finds none and is added.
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
        readFields(c, cd, ctx);
    }
    for (const auto& child : def.children) {
        // A child that places a template itself, or has no name, is added as new even where the
        // copy has a similar one.
        SceneObject* existing = child.instanceOf.empty() && !child.name.empty() ? o->find(child.name) : nullptr;
        if (existing) applyOverrides(existing, child, ctx);
        else instantiate(child, ctx, o);
    }
}

// Follows the chain of placed templates until one gives a rotation: a variant without its own
// takes its base's. When the base cannot be found, the definition's default stands.
Vec3 Engine::templateRotation(const ObjectDef& def) {
    if (def.hasRotation || def.instanceOf.empty()) return def.rotation;
    const Template* base = assets_.find<Template>(def.instanceOf);
    return base ? templateRotation(base->def()) : def.rotation;
}

// Marks whole trees as in the world but inactive first, so that propagateActive sees each object
// that should be on as a change. Callbacks start after all roots are done: an onCreate can already
// find objects of the other roots by tag.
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

// Tells the components of the listed objects that they went on or off. A callback may destroy or
// switch objects further down the list; their pointers stay valid until sweep, and those whose
// state no longer matches are skipped.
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
                if (b->enabled()) scheduler_->queueFirstFrame(b);
                if (!b->created_) {
                    // Set before the call, so that switching the object off and on inside onCreate
                    // does not run onCreate twice.
                    b->created_ = true;
                    b->onCreate();
                }
                if (o->activeInHierarchy_ && b->enabled() && b->alive()) b->onActivate();
            } else {
                scheduler_->stopRoutinesOf(b);
                if (b->created_ && b->enabled()) b->onDeactivate();
            }
            // A step has switched the object back, so the remaining components must not hear of a
            // state that is over.
            if (o->activeInHierarchy_ != active) break;
        }
    }
}

void Engine::behaviourEnabledChanged(Behaviour* b) {
    SceneObject* o = b->object();
    // Nothing is lost by returning here: when the object is activated later, activationChanged
    // reads enabled() itself.
    if (!o || !o->activeInHierarchy() || !b->created_) return;
    if (b->enabled()) {
        scheduler_->queueFirstFrame(b);
        b->onActivate();
    } else {
        scheduler_->stopRoutinesOf(b);
        b->onDeactivate();
    }
}

void Behaviour::onEnabledChanged() {
    if (object() && object()->engine()) object()->engine()->behaviourEnabledChanged(this);
}

// Links, places and turns the copy before enterWorld, so its onCreate sees the final parent and
// position. Errors in the definition are logged and the copy is still made, unless no root could
// be built. With a dead parent the copy becomes a top-level object.
SceneObject* Engine::clone(const Template* tmpl, Vec3 position, Vec3 rotation, SceneObject* parent) {
    if (!tmpl) return nullptr;
    LoadContext ctx(registry_, &assets_);
    ctx.file = tmpl->def().file;
    SceneObject* root = instantiate(tmpl->def(), ctx, nullptr);
    if (!root) return nullptr;
    ctx.resolveReferences(root, {});
    for (const auto& e : ctx.errors()) Log::line(e);
    // The template's flag is not passed on; a copy that should outlive its scene needs its own
    // keepOnLoad call.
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

// Works in two rounds: the whole subtree is deactivated while still alive, then told of its
// destruction and marked dead. The memory stays until sweep. Destroying nullptr or a dead object
// does nothing.
void Engine::destroy(SceneObject* obj) {
    if (!obj || !obj->alive()) return;
    if (obj->activeInHierarchy_) {
        std::vector<SceneObject*> changed;
        forEachInTree(obj, [&](SceneObject* o) {
            if (o->alive() && o->activeInHierarchy_) {
                // Flags of the whole subtree drop before the first onDeactivate runs, so a search
                // by tag inside it no longer finds parts of the tree.
                o->activeInHierarchy_ = false;
                changed.push_back(o);
            }
        });
        activationChanged(changed, false);
    }
    forEachInTree(obj, [&](SceneObject* o) {
        // An onDeactivate or onDestroyed may have destroyed part of this tree already; it must not
        // be told twice.
        if (!o->alive()) return;
        o->activeInHierarchy_ = false;
        for (auto& c : o->components_) {
            if (!c->alive()) continue;
            c->onDestroyed();
            // Comes after onDestroyed, so that a routine started there is stopped too.
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) scheduler_->stopRoutinesOf(b);
            c->markDead();
        }
        o->markDead();
    });
    anyDead_ = true;
}

void Engine::keepOnLoad(SceneObject* obj) {
    if (!obj || !obj->alive()) return;
    // Destroying an object takes its whole subtree, so a kept child has to leave its parent first.
    if (obj->parent_) obj->setParent(nullptr, true);
    obj->keepOnLoad_ = true;
}

// Returns the earliest match in objects_; inactive objects and dead ones not yet freed do not
// count.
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

// For "HUD/Distance" the slash is at 3: the root must be named "HUD", and "Distance" is looked up
// below it. Without a slash the whole path is the root's name. If several roots share the name,
// the next is tried when the rest is not found. Inactive objects are found too, unlike by tag.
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
                                      // Compares addresses without reading the objects behind
                                      // `tree`: some are freed during this very pass, as later
                                      // entries move over them.
                                      return std::find(tree.begin(), tree.end(), o.get()) != tree.end();
                                  }),
                   objects_.end());
}

void Engine::switchAndSweep() {
    // The switch comes first, so that what dies in it is freed by the same sweep.
    scenes_->switchIfDue();
    sweep();
}

void Engine::sweep() {
    // Copied and cleared before the work starts, so that a death during the scheduler's sweep
    // books the next one rather than being forgotten.
    const bool anyDead = anyDead_;
    anyDead_ = false;
    // Runs on each call, dead objects or not, and before they are freed.
    scheduler_->sweep(anyDead);
    if (!anyDead) return;
    for (const auto& o : objects_) {
        if (!o->alive()) continue;
        auto& ch = o->children_;
        // Living parents drop their dead children before the objects are freed; afterwards these
        // raw pointers would dangle.
        ch.erase(std::remove_if(ch.begin(), ch.end(), [](SceneObject* c) { return !c->alive(); }), ch.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<SceneObject>& o) { return !o->alive(); }),
                   objects_.end());
}

// Runs once, however often it is called. Behaviours come first, then systems, and the store is
// saved last, so that settings changed in an onQuit are still written. A behaviour that never had
// its onCreate gets no onQuit.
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

namespace Program {
bool canQuit() { return Engine::current() && Engine::current()->canQuit(); }
void quit() {
    // A run watched again that quits the game ends the watch, not the program.
    if (RunsSystem* runs = RunsSystem::current(); runs && runs->watching()) {
        runs->leave();
        return;
    }
    // Just sets a flag on the engine; the on-quit steps run later, in Engine::quit.
    if (Engine* e = Engine::current(); e && e->canQuit()) e->requestQuit();
}
}  // namespace Program

void Engine::enterBackground() {
    ++backgrounds_;
    if (settings_) settings_->saveDurable();
}

void Engine::setDataCheck(const std::string& name, DataCheck check) {
    // Replacing a check also moves it to the end of the running order.
    removeDataCheck(name);
    dataChecks_.emplace_back(name, std::move(check));
}

void Engine::removeDataCheck(const std::string& name) {
    dataChecks_.erase(std::remove_if(dataChecks_.begin(), dataChecks_.end(),
                                     [&](const auto& c) { return c.first == name; }),
                      dataChecks_.end());
}

// References are resolved after the last object is built, since one may point to an object further
// down the scene. The trees are then discarded, so no behaviour runs a step.
std::vector<std::string> Engine::checkScene(const SceneDef& def) {
    LoadContext ctx(registry_, &assets_);
    ctx.file = def.file;
    std::vector<SceneObject*> made;
    for (const auto& od : def.objects)
        if (SceneObject* o = instantiate(od, ctx, nullptr)) made.push_back(o);
    ctx.resolveReferences(nullptr, made);
    for (SceneObject* o : made) discard(o);
    return ctx.errors();
}

// Without a list of known tags nothing is reported. The separator is added unless the path already
// ends in one: "/objects/0" gives "/objects/0/tag", and an empty path gives "/tag".
void Engine::checkTags(const ObjectDef& def, std::vector<std::string>& errors) const {
    if (!knownTags_.empty() && def.tag != kUntagged && def.tag != kMainCameraTag &&
        std::find(knownTags_.begin(), knownTags_.end(), def.tag) == knownTags_.end())
        errors.push_back(def.file + ": " + def.path + (def.path.empty() || def.path.back() != '/' ? "/" : "") +
                         "tag: the game knows no tag '" + def.tag + "'");
    for (const ObjectDef& child : def.children) checkTags(child, errors);
}

// Gathers errors from all sources instead of stopping at the first; an empty result means none was
// found. Assets it loads stay in their kind's table, so a second run takes them from there.
std::vector<std::string> Engine::checkData() {
    std::vector<std::string> errors;
    // What the engine parts read themselves: their sections of project.json,
    // their own index and asset files.
    for (const auto& [name, check] : dataChecks_) check(errors);
    // Every scene of the list, instantiated without running a step.
    for (const auto& name : project_.scenes) {
        auto def = scenes_->read(name, errors);
        if (!def) continue;
        for (auto& e : checkScene(*def)) errors.push_back(std::move(e));
        for (const ObjectDef& od : def->objects) checkTags(od, errors);
    }
    // Every file in scenes/ must be in the list, or it is dead data.
    for (const auto& name : data::listFiles(assets_.path("scenes"), ".json"))
        if (std::find(project_.scenes.begin(), project_.scenes.end(), name) == project_.scenes.end())
            errors.push_back("scenes/" + name + ".json: not in the scene list of project.json");
    // Every asset of every kind, templates instantiated like scenes.
    for (auto& [type, kind] : assets_.kinds()) {
        // A kind that cannot list its names is left out, as there is nothing to go through.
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
                checkTags(t->def(), errors);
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
    for (System* s : systems_) s->checkData(errors);
    // A template's fault shows again in every scene that places it: each error once.
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    // `seen` keeps a copy of the text, so the string itself can be moved out. The first occurrence
    // decides the place in the result.
    for (auto& e : errors)
        if (seen.insert(e).second) unique.push_back(std::move(e));
    return unique;
}

// ---- Game-facing access ----

SceneObject* clone(const Template* tmpl, Vec3 position, Vec3 rotation) {
    // Without a live engine these free functions do nothing, and those with a result return
    // nullptr.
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


}  // namespace rd
