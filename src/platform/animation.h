// Animation controllers (assets/animations/<name>.json): named states of frames
// with a rate and a loop flag, and events that call an operation or set a flag
// at a frame; the Animator component plays them on its object, advanced by the
// animation system in the frame's animation phase.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets.h"
#include "math.h"
#include "object.h"
#include "registry.h"

namespace rd {

struct Sprite;
class AnimationSystem;

struct AnimationPose {
    // Only what a frame names is applied; the rest is left as it is.
    bool hasSprite = false;
    const Sprite* sprite = nullptr;  // nullptr with hasSprite: no picture
    std::optional<Color> color;
    std::optional<Vec2> position;   // local position (z kept)
    std::optional<float> rotation;  // local rotation about z, degrees
    std::optional<Vec2> scale;      // local scale (z kept)
    std::optional<bool> active;     // parts only
};

struct AnimationFrame {
    AnimationPose self;
    // Child objects by path below the animated object ("Hand", "Arm/Gun").
    std::vector<std::pair<std::string, AnimationPose>> parts;
};

struct AnimationEvent {
    static constexpr int kEnd = -1;  // when the last frame has run its time
    int frame = 0;
    enum class Kind { Call, Set } kind = Kind::Call;
    std::string type;  // optional: only a behaviour of this type
    std::string name;  // the operation or the bool field
    OpArg arg;         // Call: the argument; Set: the bool value
};

struct AnimationState {
    std::string name;
    float rate = 12;  // frames per second
    bool loop = true;
    std::string next;  // a state that follows when a non-looping state ends
    std::vector<AnimationFrame> frames;
    std::vector<AnimationEvent> events;
    double length() const { return rate > 0 ? double(frames.size()) / rate : 0; }
};

class AnimationController {
public:
    std::string name;
    std::string defaultState;
    std::vector<AnimationState> states;
    const AnimationState* state(const std::string& n) const;
};
template <>
struct AssetKind<AnimationController> {
    static constexpr const char* name = "animation";
};

class Animator : public Component {
public:
    ~Animator() override;
    const AnimationController* controller = nullptr;
    std::string state;          // the state played when the animator starts; empty: the controller's default
    bool unscaledTime = false;  // runs on while the time scale is 0
    float speed = 1;

    // Plays a state from its first frame; the state that is already playing continues.
    void play(const std::string& stateName);
    // Plays it from the first frame even when it is the current state.
    void playFromStart(const std::string& stateName);
    // The current state's name ("" before anything plays).
    const std::string& currentState() const;
    bool isPlaying(const std::string& stateName) const { return currentState() == stateName; }
    int currentFrame() const { return frame_; }
    // Seconds the current state has played, on the animator's own clock
    // (scaled or real; standing still while the animator is held).
    double stateTime() const { return double(timeUs_) * 1e-6; }
    // A non-looping state that has shown all its frames.
    bool finished() const { return finished_; }
    // The picture the frame after the shown one puts on the object (the first
    // again for a looping state); nullptr when none follows or it names none.
    const Sprite* upcomingSprite() const;
    // The picture its first frame shows when it starts again (activated after
    // being hidden); nullptr when that frame names none.
    const Sprite* startingSprite() const;

    static void describe(Describe<Animator>& d) {
        d.field("controller", &Animator::controller)
            .field("state", &Animator::state)
            .field("unscaledTime", &Animator::unscaledTime)
            .field("speed", &Animator::speed)
            .op("play", &Animator::play);
    }

    // One step of the animation phase (the animation system calls it).
    void advance(int64_t scaledUs, int64_t unscaledUs);

protected:
    void onActiveChanged(bool active) override;
    void onEnabledChanged() override;
    void onDestroyed() override;

private:
    friend class AnimationSystem;
    void start(const AnimationState* s);
    void apply(const AnimationFrame& f);
    // Fires the events of frames first..last (inclusive); false when an event changed the state.
    bool fire(int first, int last, bool end);
    void fireOne(const AnimationEvent& e);

    const AnimationState* current_ = nullptr;
    int64_t timeUs_ = 0;
    int frame_ = -1;          // the frame shown; -1 before the first was applied
    int64_t loopsShown_ = 0;  // rounds of a looping state completed
    bool fresh_ = false;      // started since the last step: show frame 0 without advancing
    bool finished_ = false;
    bool needsReset_ = true;   // back to the initial state when next started
    uint64_t generation_ = 0;  // bumped by every start, so events notice a switch
    AnimationSystem* registeredWith_ = nullptr;
    size_t slot_ = 0;
};

// Reads a controller file; errors name the file and JSON path. Operations and
// fields named by events are checked against the registry.
std::unique_ptr<AnimationController> parseAnimationController(const std::string& name, const std::string& text,
                                                              const Registry& registry, AssetLibrary& assets,
                                                              std::vector<std::string>& errors);

}  // namespace rd
