/*
 * Turns the JSON text of an animation controller into checked states, frames and events, and plays
 * those states on scene objects. The parser has Reader gather problems into the caller's error
 * list instead of stopping at the first, then resolves names that refer to other states once all
 * have been read. At run time start() only resets the clock and marks the state as fresh;
 * advance() does the rest, working out the frame due, applying its pose and then firing events.
 * Events can call back into the animator, so each start bumps a generation counter that the firing
 * loop compares to notice a switch. The playing state is a pointer into the controller, which must
 * therefore outlive its use and keep its list of states unchanged.
 */
#include "animation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data.h"
#include "engine.h"
#include "internal/animation_system.h"
#include "log.h"
#include "sprite.h"
#include "ui.h"

namespace rd {

// ---- Controller files ----
//
// {
//   "default": "run",
//   "states": {
//     "run":  { "rate": 12, "loop": true, "frames": ["player/boy_run_0", "player/boy_run_1"] },
//     "hurt": { "rate": 8, "loop": false, "next": "run",
//               "frames": [ { "sprite": "player/boy_hurt_0", "color": [255, 200, 200, 255],
//                             "parts": { "Gun": { "position": [0.3, 0.6], "rotation": -20 } } } ],
//               "events": [ { "frame": 0, "call": "Hit" },
//                           { "frame": "end", "set": "check", "value": true } ] }
//   }
// }

const AnimationState* AnimationController::state(const std::string& n) const {
    // The first state with the name wins. The pointer returned goes into the states vector, so
    // adding or removing states makes it invalid.
    for (const auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

namespace {

// Reads the parts of one controller file into the structures it is handed. The methods return
// nothing on failure: they append a message and go on where they can, so the caller judges success
// by the error list. It keeps references to the registry, the assets and that list, so it must not
// outlive them.
class Reader {
public:
    Reader(std::string file, const Registry& registry, AssetLibrary& assets, std::vector<std::string>& errors)
        : file_(std::move(file)), registry_(registry), assets_(assets), errors_(errors) {}

    void error(const Value& v, const std::string& what) { errors_.push_back(file_ + ": " + v.path + ": " + what); }

    static std::string range(double limit) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "from %g to %g", -limit, limit);
        return buf;
    }

    // Writes out only when both items are numbers within plus or minus limit, so on failure the
    // caller's value stays as it was.
    bool vec2(const Value& v, Vec2& out, double limit) {
        if (!v.isArray() || v.items.size() != 2 || !v.items[0].isNumber() || !v.items[1].isNumber()) {
            error(v, "expected [x, y]");
            return false;
        }
        for (const Value& n : v.items)
            if (!n.numberWithin(limit)) {
                error(n, "expected a number " + range(limit));
                return false;
            }
        out = {float(v.items[0].number), float(v.items[1].number)};
        return true;
    }

    // A bare string or null is short for a frame that names just its sprite. The part flag tells a
    // child's pose from the object's own: "active" is accepted only for a child, while "parts" is
    // passed over here for the object itself, because state() reads it, and is an unknown key
    // inside a child.
    void pose(const Value& v, AnimationPose& out, bool part) {
        if (v.isString() || v.isNull()) {
            spriteOf(v, out);
            return;
        }
        if (!v.isObject()) return error(v, "expected a sprite name or a frame object");
        for (const auto& [k, val] : v.members) {
            if (k == "sprite") {
                spriteOf(val, out);
            } else if (k == "color") {
                Color c;
                // The color is read by the same codec as other color fields. It reports into a
                // context of its own, so its messages have to be copied over to reach the caller.
                LoadContext ctx(registry_, &assets_);
                ctx.file = file_;
                FieldCodec<Color>::read(val, c, ctx);
                for (const auto& e : ctx.errors()) errors_.push_back(e);
                out.color = c;
            } else if (k == "position") {
                Vec2 p;
                if (vec2(val, p, DataLimits::kMaxNumber)) out.position = p;
            } else if (k == "scale") {
                Vec2 s;
                // One number scales both axes, so 1.5 becomes {1.5, 1.5}. A number outside the
                // limit is caught separately, or it would fall through to vec2 and be reported as
                // a missing [x, y].
                if (val.numberWithin(DataLimits::kMaxScale)) out.scale = Vec2{float(val.number), float(val.number)};
                else if (val.isNumber()) error(val, "expected a scale " + range(DataLimits::kMaxScale));
                else if (vec2(val, s, DataLimits::kMaxScale)) out.scale = s;
            } else if (k == "rotation") {
                if (val.numberWithin(DataLimits::kMaxNumber)) out.rotation = float(val.number);
                else error(val, "expected degrees about z, " + range(DataLimits::kMaxNumber));
            } else if (k == "active" && part) {
                if (val.kind == Value::Kind::Bool) out.active = val.boolean;
                else error(val, "expected true or false");
            } else if (k != "parts" || part) {
                error(val, "unknown key '" + k + "' of a frame");
            }
        }
    }

    void spriteOf(const Value& v, AnimationPose& out) {
        // Set before the value is looked at, since null is a valid choice: hasSprite with a null
        // pointer takes the picture away, whereas hasSprite left false keeps the one shown.
        out.hasSprite = true;
        out.sprite = nullptr;
        if (v.isNull()) return;
        if (!v.isString()) return error(v, "expected the name of a sprite or null");
        std::string why;
        out.sprite = assets_.find<Sprite>(v.text, &why);
        if (!out.sprite) error(v, why);
    }

    void event(const Value& v, const AnimationState& st, AnimationEvent& out) {
        if (!v.isObject()) return error(v, "expected an event {\"frame\": n, \"call\": \"op\"}");
        // The members are collected first and checked afterwards, so their order in the file does
        // not matter. The type has to be known before the operation or field is looked up, because
        // it narrows that search.
        const Value *frame = nullptr, *call = nullptr, *set = nullptr, *arg = nullptr, *value = nullptr,
                    *type = nullptr;
        for (const auto& [k, val] : v.members) {
            if (k == "frame") frame = &val;
            else if (k == "call") call = &val;
            else if (k == "set") set = &val;
            else if (k == "arg") arg = &val;
            else if (k == "value") value = &val;
            else if (k == "type") type = &val;
            else error(val, "unknown key '" + k + "' of an event (frame, call, arg, set, value, type)");
        }
        if (!frame) return error(v, "an event needs \"frame\"");
        // Needs the state's frames to be complete. With three frames 0, 1 and 2 are accepted,
        // while 3, -1 and 1.5 are errors; "end" is stored as kEnd, which no frame number can
        // equal.
        if (frame->isString() && frame->text == "end") {
            out.frame = AnimationEvent::kEnd;
        } else if (frame->isNumber() && frame->integral && frame->number >= 0 &&
                   frame->number < double(st.frames.size())) {
            out.frame = int(frame->number);
        } else {
            return error(*frame,
                         "expected a frame number from 0 to " + std::to_string(st.frames.size()) + " - 1, or \"end\"");
        }
        if (type) {
            if (!type->isString() || !registry_.find(type->text))
                return error(*type, "unknown component type " + (type->isString() ? "'" + type->text + "'" : ""));
            out.type = type->text;
        }
        // The two sides are equal both when neither key is given and when both are, so this one
        // test refuses either case.
        if ((call != nullptr) == (set != nullptr)) return error(v, "an event has either \"call\" or \"set\"");
        if (call) {
            if (!call->isString()) return error(*call, "expected the name of an operation");
            out.kind = AnimationEvent::Kind::Call;
            out.name = call->text;
            callArg(arg, *call, out);
        } else {
            if (!set->isString()) return error(*set, "expected the name of a true/false field");
            if (arg) error(*arg, "a \"set\" event takes \"value\", not \"arg\"");
            out.kind = AnimationEvent::Kind::Set;
            out.name = set->text;
            bool b = true;
            if (value) {
                if (value->kind != Value::Kind::Bool) return error(*value, "expected true or false");
                b = value->boolean;
            }
            // Stored as a bool even when "value" is left out, since fireOne() takes exactly a bool
            // out of the argument for a Set event.
            out.arg = b;
            bool found = false;
            // Without a type it is enough that one registered type has such a bool field. Whether
            // the animated object carries that type is only found out when the event fires.
            for (const auto& t : registry_.types())
                if (out.type.empty() || t->name == out.type)
                    if (const FieldInfo* f = t->field(out.name); f && f->typeName == std::string("bool")) found = true;
            if (!found)
                error(*set, (out.type.empty() ? std::string("no component type") : out.type) +
                                " has a true/false field '" + out.name + "'");
        }
    }

    void callArg(const Value* arg, const Value& call, AnimationEvent& out) {
        // The kinds of argument the operation takes, across the types that offer it.
        std::vector<ArgKind> kinds;
        for (const auto& t : registry_.types())
            if (out.type.empty() || t->name == out.type)
                if (const OpInfo* o = t->op(out.name)) kinds.push_back(o->arg);
        if (kinds.empty()) {
            error(call, (out.type.empty() ? std::string("no component type") : out.type) + " has an operation '" +
                            out.name + "'");
            return;
        }
        auto offers = [&](ArgKind k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
        // A missing argument and null mean the same, and pass if at least one matching type has
        // the operation without an argument.
        if (!arg || arg->isNull()) {
            if (!offers(ArgKind::None)) error(call, "'" + out.name + "' takes " + argKindName(kinds.front()));
            return;
        }
        // Whole numbers try Int before Float. If the operation takes only a float, 3 falls through
        // to the next branch and is stored as 3.0; if an int is on offer, a whole number too large
        // for it is an error and is not retried as a float.
        if (arg->isNumber() && arg->integral && offers(ArgKind::Int)) {
            if (arg->isInt()) out.arg = int(arg->number);
            else error(*arg, "expected a whole number from -2147483648 to 2147483647");
        } else if (arg->isNumber() && offers(ArgKind::Float)) {
            if (arg->numberWithin(DataLimits::kMaxNumber)) out.arg = float(arg->number);
            else error(*arg, "expected a number " + range(DataLimits::kMaxNumber));
        } else if (arg->kind == Value::Kind::Bool && offers(ArgKind::Bool)) out.arg = arg->boolean;
        else if (arg->isString() && offers(ArgKind::Text)) out.arg = arg->text;
        else
            error(*arg,
                  "'" + out.name + "' takes " + argKindName(kinds.front()) + ", not " + Value::kindName(arg->kind));
    }

    void state(const std::string& name, const Value& v, AnimationState& st) {
        st.name = name;
        if (!v.isObject()) return error(v, "expected a state {\"rate\": ..., \"frames\": [...]}");
        // Events are only remembered during the loop and read after it, because "events" may stand
        // before "frames" and their frame numbers are checked against the number of frames.
        const Value* events = nullptr;
        for (const auto& [k, val] : v.members) {
            if (k == "rate") {
                if (val.isNumber() && val.number > 0 && val.number <= DataLimits::kMaxRate) st.rate = float(val.number);
                else
                    error(val, "expected frames per second above 0 and at most " +
                                   std::to_string(int(DataLimits::kMaxRate)));
            } else if (k == "loop") {
                if (val.kind == Value::Kind::Bool) st.loop = val.boolean;
                else error(val, "expected true or false");
            } else if (k == "next") {
                if (val.isString()) st.next = val.text;
                else error(val, "expected the name of a state");
            } else if (k == "frames") {
                if (!val.isArray() || val.items.empty()) {
                    error(val, "expected a list of frames");
                    continue;
                }
                for (const auto& f : val.items) {
                    AnimationFrame frame;
                    pose(f, frame.self, false);
                    if (const Value* parts = f.isObject() ? f.member("parts") : nullptr) {
                        if (!parts->isObject()) {
                            error(*parts, "expected {\"child/path\": {...}}");
                        } else {
                            for (const auto& [path, pv] : parts->members) {
                                // The entry is added first and then filled in place through
                                // back(), which holds because pose() does not touch the list of
                                // parts.
                                frame.parts.emplace_back(path, AnimationPose{});
                                pose(pv, frame.parts.back().second, true);
                            }
                        }
                    }
                    // A frame with errors is added all the same, so that the numbers used by
                    // events keep matching positions in the file's list.
                    st.frames.push_back(std::move(frame));
                }
            } else if (k == "events") {
                events = &val;
            } else {
                error(val, "unknown key '" + k + "' of a state (rate, loop, next, frames, events)");
            }
        }
        if (st.frames.empty()) return;
        if (events) {
            if (!events->isArray()) return error(*events, "expected a list of events");
            for (const auto& ev : events->items) {
                AnimationEvent e;
                // event() returns nothing, so a longer error list is the sign that it failed. This
                // also drops an event that reported a problem but was read to its end, such as a
                // "set" with an "arg".
                size_t before = errors_.size();
                event(ev, st, e);
                if (errors_.size() == before) st.events.push_back(std::move(e));
            }
        }
    }

private:
    std::string file_;
    const Registry& registry_;
    AssetLibrary& assets_;
    std::vector<std::string>& errors_;
};

}  // namespace

// Returns null when the text does not parse, the root is not an object or no state was read. Other
// mistakes still give a controller, so a non-null result does not mean the file was free of
// errors; the caller has to look at the list as well.
std::unique_ptr<AnimationController> parseAnimationController(const std::string& name, const std::string& text,
                                                              const Registry& registry, AssetLibrary& assets,
                                                              std::vector<std::string>& errors) {
    const std::string file = "animations/" + name + ".json";
    Value root;
    std::string why;
    if (!data::parseJson(text, root, why)) {
        errors.push_back(file + ": " + why);
        return nullptr;
    }
    Reader r(file, registry, assets, errors);
    auto c = std::make_unique<AnimationController>();
    c->name = name;
    if (!root.isObject()) {
        r.error(root, "expected {\"states\": {...}}");
        return nullptr;
    }
    const Value* def = nullptr;
    for (const auto& [k, v] : root.members) {
        if (k == "default") {
            def = &v;
        } else if (k == "states") {
            if (!v.isObject() || v.members.empty()) {
                r.error(v, "expected {\"name\": {state}, ...}");
                continue;
            }
            for (const auto& [sn, sv] : v.members) {
                c->states.emplace_back();
                r.state(sn, sv, c->states.back());
            }
        } else {
            r.error(v, "unknown key '" + k + "' (default, states)");
        }
    }
    if (c->states.empty()) {
        if (errors.empty()) r.error(root, "no states");
        return nullptr;
    }
    // Checked after the loop because "default" may come before "states" in the file. When it is
    // left out, the first state read becomes the default.
    if (def) {
        if (def->isString() && c->state(def->text)) c->defaultState = def->text;
        else r.error(*def, "expected the name of one of the states");
    } else {
        c->defaultState = c->states.front().name;
    }
    // A state may name a follower that is defined further down, so these names can be checked only
    // once all states are in.
    for (size_t i = 0; i < c->states.size(); ++i) {
        const auto& s = c->states[i];
        if (!s.next.empty() && !c->state(s.next))
            errors.push_back(file + ": /states/" + s.name + "/next: no state '" + s.next + "'");
    }
    return c;
}

// ---- The animator ----

namespace {
// currentState() returns a reference, so the case of no state needs a string that outlives the
// call.
const std::string kNoState;
}

const std::string& Animator::currentState() const { return current_ ? current_->name : kNoState; }

// Shows nothing yet: the fresh flag makes the next advance() apply frame 0. A null state leaves
// the animator idle, and as needsReset_ is cleared too, advance() does not try again, so the
// message is logged once and not at every step.
void Animator::start(const AnimationState* s) {
    if (!s && controller)
        Log::line("animation '" + controller->name + "' has no state '" +
                  (state.empty() ? controller->defaultState : state) + "'");
    current_ = s;
    timeUs_ = 0;
    frame_ = -1;
    loopsShown_ = 0;
    fresh_ = s != nullptr;
    finished_ = false;
    needsReset_ = false;
    ++generation_;
}

void Animator::play(const std::string& stateName) {
    if (!controller) return;
    const AnimationState* s = controller->state(stateName);
    if (!s) {
        Log::line("animation '" + controller->name + "' has no state '" + stateName + "'");
        return;
    }
    // Asking for the current state again changes nothing, even if it has finished; playFromStart()
    // is the way to repeat it. After the object was hidden or the animator disabled, needsReset_
    // lets the same state start over. A state chosen while hidden is kept, because start() clears
    // the flag that would bring back the initial one on activation.
    if (s == current_ && !needsReset_) return;
    start(s);
}

void Animator::playFromStart(const std::string& stateName) {
    if (!controller) return;
    if (const AnimationState* s = controller->state(stateName)) start(s);
}

void Animator::onActiveChanged(bool active) {
    if (active) {
        // The system gets a raw pointer to this animator, which is why hiding, destroying and the
        // destructor each take it out again.
        if (AnimationSystem* a = AnimationSystem::current()) a->add(this);
        if (needsReset_ && controller && enabled())
            start(controller->state(state.empty() ? controller->defaultState : state));
    } else {
        // Shown again later (pooled effects), it starts over.
        needsReset_ = true;
        if (registeredWith_) registeredWith_->remove(this);
    }
}

void Animator::onEnabledChanged() {
    if (!enabled()) {
        needsReset_ = true;
    } else if (needsReset_ && controller && object() && object()->activeInHierarchy()) {
        start(controller->state(state.empty() ? controller->defaultState : state));
    }
}

Animator::~Animator() {
    if (registeredWith_) registeredWith_->remove(this);
}

void Animator::onDestroyed() {
    if (registeredWith_) registeredWith_->remove(this);
}

namespace {
// Writes only the fields the frame names. An object with both a SpriteRenderer and an Image has
// only the renderer changed. Activation comes last, so a part is switched on with its new pose in
// place, and setActive is skipped when nothing would change.
void applyPose(SceneObject* o, const AnimationPose& p) {
    if (p.hasSprite || p.color) {
        if (auto* sr = o->get<SpriteRenderer>()) {
            if (p.hasSprite) sr->sprite = p.sprite;
            if (p.color) sr->color = *p.color;
        } else if (auto* img = o->get<Image>()) {
            if (p.hasSprite) img->sprite = p.sprite;
            if (p.color) img->color = *p.color;
        }
    }
    if (p.position) {
        Vec3 l = o->localPosition();
        o->setLocalPosition({p.position->x, p.position->y, l.z});
    }
    if (p.rotation) {
        Vec3 r = o->localRotation();
        o->setLocalRotation({r.x, r.y, *p.rotation});
    }
    if (p.scale) {
        Vec3 s = o->localScale();
        o->setLocalScale({p.scale->x, p.scale->y, s.z});
    }
    if (p.active && o->activeSelf() != *p.active) o->setActive(*p.active);
}
}  // namespace

const Sprite* Animator::upcomingSprite() const {
    if (!current_ || finished_ || frame_ < 0) return nullptr;
    const int n = int(current_->frames.size());
    // With four frames and frame 3 shown, a looping state looks at (3 + 1) % 4 = 0. A non-looping
    // one gives null there, even if another state follows it.
    if (n == 0 || (frame_ + 1 >= n && !current_->loop)) return nullptr;
    const AnimationPose& next = current_->frames[size_t((frame_ + 1) % n)].self;
    return next.hasSprite ? next.sprite : nullptr;
}

const Sprite* Animator::startingSprite() const {
    if (!controller) return nullptr;
    const AnimationState* s = controller->state(state.empty() ? controller->defaultState : state);
    if (!s || s->frames.empty()) return nullptr;
    const AnimationPose& first = s->frames.front().self;
    return first.hasSprite ? first.sprite : nullptr;
}

// The parts are looked up by path each time, and a path that finds nothing is skipped, so a
// controller can serve objects that lack some of the children.
void Animator::apply(const AnimationFrame& f) {
    SceneObject* o = object();
    if (!o) return;
    applyPose(o, f.self);
    for (const auto& [path, pose] : f.parts)
        if (SceneObject* c = o->find(path)) applyPose(c, pose);
}

// Delivers the event to the first live component, in the object's component order, that has the
// operation or bool field, and stops there; later components that would match do not get it.
void Animator::fireOne(const AnimationEvent& e) {
    SceneObject* o = object();
    if (!o) return;
    for (size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        if (!c->alive() || !c->type() || (!e.type.empty() && c->type()->name != e.type)) continue;
        if (e.kind == AnimationEvent::Kind::Call) {
            if (!c->type()->op(e.name)) continue;
            Registry::call(c, e.name, e.arg);
            return;
        }
        const FieldInfo* f = c->type()->field(e.name);
        if (!f || f->typeName != std::string("bool")) continue;
        // The flag is set through the field's own reader, as if it came from a data file. That
        // reader needs a context with the registry, so without a current engine nothing is set.
        Value v;
        v.kind = Value::Kind::Bool;
        v.boolean = std::get<bool>(e.arg);
        Engine* eng = Engine::current();
        if (!eng) return;
        LoadContext ctx(eng->registry(), nullptr);
        f->read(c, v, ctx);
        return;
    }
    // An event for one type of behaviour concerns only the objects that carry
    // it (one controller may serve several kinds of object).
    if (!e.type.empty()) return;
    Log::line("animation event of '" + currentState() + "': nothing on '" + o->name() + "' has '" + e.name + "'");
}

// With end set, only kEnd events fire and first and last are ignored. Due events fire in list
// order, not by frame: for frames 1 to 3 an event on 3 listed before one on 1 goes first. The list
// is reached through s because an event may change current_ during the loop.
bool Animator::fire(int first, int last, bool end) {
    const AnimationState* s = current_;
    const uint64_t gen = generation_;
    for (const auto& e : s->events) {
        bool due = end ? e.frame == AnimationEvent::kEnd : (e.frame >= first && e.frame <= last);
        if (!due) continue;
        fireOne(e);
        // The event may have switched state, or switched the animator or its object off.
        if (generation_ != gen || !alive() || !isActiveAndEnabled()) return false;
    }
    return true;
}

void Animator::advance(int64_t scaledUs, int64_t unscaledUs) {
    if (!current_) {
        if (!controller || !needsReset_) return;
        start(controller->state(state.empty() ? controller->defaultState : state));
        if (!current_) return;
    }
    // A non-looping state hands over to its follower within the same step.
    for (int hops = 0; hops < 4; ++hops) {
        const AnimationState& st = *current_;
        const int n = int(st.frames.size());
        if (n == 0) return;
        if (fresh_) {
            // Cleared before the events fire, since an event that starts a state sets the flag
            // again and that must last until the next step. The step's time is not counted, so
            // frame 0 gets its full duration from the next step on.
            fresh_ = false;
            frame_ = 0;
            apply(st.frames[0]);
            fire(0, 0, false);
            return;
        }
        if (finished_) return;
        int64_t dt = unscaledTime ? unscaledUs : scaledUs;
        dt = int64_t(std::llround(double(dt) * double(speed)));
        // A stopped clock, speed 0 or a negative speed holds the frame; states do not run
        // backwards.
        if (dt <= 0) return;
        timeUs_ += dt;
        // The frame comes from the total time since the start, so rounding does not pile up from
        // frame to frame. At rate 12, 250000 microseconds give 3. The small addition keeps a
        // product that lands just under a whole number from showing the frame before.
        const int64_t idx = int64_t(std::floor(double(timeUs_) * double(st.rate) / 1e6 + 1e-9));
        const uint64_t gen = generation_;
        if (st.loop) {
            // The shown frame is compared as a count over all rounds. With 4 frames, frame 3 in
            // the round after two completed ones is 3 + 2 * 4 = 11; if idx is 13, frames 12 and 13
            // are due, which are frames 0 and 1 of the next round.
            if (idx <= frame_ + loopsShown_ * int64_t(n)) return;
            int64_t from = frame_ + loopsShown_ * int64_t(n) + 1;
            // With 4 frames, from 12 and idx 25, the gap of 13 reaches 8, so from becomes 22 and
            // only 22 to 25 fire: frames 2, 3, 0 and 1, with a single end of round.
            if (idx - from >= 2 * int64_t(n)) from = idx - n + 1;  // after a long stall, one round of events
            frame_ = int(idx % n);
            loopsShown_ = idx / n;
            // Only the newest frame is applied; poses of frames jumped over are not, though their
            // events fire below. A frame therefore cannot count on what an earlier one would have
            // set.
            apply(st.frames[size_t(frame_)]);
            for (int64_t a = from; a <= idx; ++a) {
                int local = int(a % n);
                // from is at least 1, so local 0 here means a round was completed, never the first
                // start. The end events come before those of the new round's frame 0.
                if (local == 0 && !fire(0, -1, true)) return;  // a round has ended
                if (!fire(local, local, false)) return;
            }
            return;
        }
        // Held at the last frame: with 3 frames and idx 5 this is 2. idx itself stays unclamped,
        // since reaching n tells below that the last frame has had its full time.
        const int last = int(std::min<int64_t>(idx, n - 1));
        if (last > frame_) {
            int from = frame_ + 1;
            frame_ = last;
            apply(st.frames[size_t(last)]);
            if (!fire(from, last, false)) return;
        }
        if (idx < n) return;
        // Set before the end events, so that code they call already sees finished() as true, and
        // later steps return early instead of firing them again.
        finished_ = true;
        if (!fire(0, -1, true)) return;
        if (generation_ != gen || st.next.empty()) return;
        const AnimationState* next = controller ? controller->state(st.next) : nullptr;
        if (!next) return;
        // The next pass finds the follower fresh, shows its frame 0 and returns. Time left over
        // from the ended state is not carried into it.
        start(next);
        scaledUs = unscaledUs = 0;
    }
}

}  // namespace rd
