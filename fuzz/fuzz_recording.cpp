// Fuzzing the recording reader: any bytes as a recording, as a shared run or
// a submitted score may bring. Reading never crashes or hangs; what it takes
// keeps to the recording's limits, the recorder writes it back as the same
// recording, and its events fed to the engine's input phase, as a replay
// feeds them, run without a fault.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "game/game_setup.h"
#include "platform/boot.h"
#include "platform/input.h"
#include "platform/internal/replay.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using rd::InputEvent;
using rd::Recording;
using Limits = rd::RecordingLimits;

namespace {

// One engine for the whole run, with its input phase, and no scene: what a
// replay's events meet before any game code does.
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
        plan.project = project;
        plan.loadScene = false;
        return new rd::Boot(rundown::gameSetup(), std::move(plan));
    }();
    return live->engine();
}

const std::string& file() {
    static const std::string path =
        (fs::temp_directory_path() / ("rundown-fuzz-recording-" + std::to_string(getpid()))).string();
    return path;
}

bool inRange(const Recording& r) {
    if (r.lastFrame < 0 || r.lastFrame > Limits::kMaxFrames) return false;
    for (const auto& [frame, us] : r.frameUs)
        if (frame < 1 || frame > r.lastFrame || us < 0 || us > Limits::kMaxFrameUs) return false;
    for (const auto& [frame, list] : r.events) {
        if (frame < 1 || frame > r.lastFrame) return false;
        for (const InputEvent& e : list) {
            if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y) ||
                std::fabs(e.position.x) > Limits::kMaxPointerPixels ||
                std::fabs(e.position.y) > Limits::kMaxPointerPixels)
                return false;
            if ((e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp) &&
                (e.code < 1 || e.code >= Limits::kKeyCodes))
                return false;
            if ((e.kind == InputEvent::Kind::PadDown || e.kind == InputEvent::Kind::PadUp) &&
                (e.code < 0 || e.code >= Limits::kPadButtons))
                return false;
        }
    }
    return true;
}

// The frame times as a replay uses them: a time equal to the one before it
// changes nothing (the recorder writes only changes).
std::map<int64_t, int64_t> changes(const std::map<int64_t, int64_t>& us) {
    std::map<int64_t, int64_t> out;
    int64_t last = -1;
    for (const auto& [frame, t] : us)
        if (t != last) out[frame] = last = t;
    return out;
}

bool same(const Recording& a, const Recording& b) {
    auto eventsEqual = [](const std::map<int64_t, std::vector<InputEvent>>& x,
                          const std::map<int64_t, std::vector<InputEvent>>& y) {
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || i->second.size() != j->second.size()) return false;
            for (size_t k = 0; k < i->second.size(); ++k) {
                const InputEvent &e = i->second[k], &f = j->second[k];
                if (e.kind != f.kind || e.code != f.code || e.id != f.id || e.position.x != f.position.x ||
                    e.position.y != f.position.y)
                    return false;
            }
        }
        return true;
    };
    return a.version == b.version && a.seed == b.seed && a.scene == b.scene && a.ints == b.ints && a.texts == b.texts &&
           a.lastFrame == b.lastFrame && changes(a.frameUs) == changes(b.frameUs) && eventsEqual(a.events, b.events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Recording rec;
    std::string why;
    if (!rd::parseRecording(text, "fuzz", rec, why)) return 0;
    if (!inRange(rec)) std::abort();

    // What the reader took, the recorder writes back as the same recording.
    {
        rd::Recorder out;
        if (!out.open(file(), rec, why)) std::abort();
        std::set<int64_t> frames;
        for (const auto& [f, list] : rec.events) frames.insert(f);
        for (const auto& [f, us] : rec.frameUs) frames.insert(f);
        for (int64_t f : frames) {
            if (auto it = rec.events.find(f); it != rec.events.end())
                for (const InputEvent& e : it->second) out.event(f, e);
            if (auto it = rec.frameUs.find(f); it != rec.frameUs.end()) out.frame(f, it->second);
        }
        out.close(rec.lastFrame);
    }
    Recording again;
    if (!rd::readRecording(file(), again, why) || !same(rec, again)) std::abort();

    // Fed as a replay feeds them, a few frames' worth.
    rd::Engine& e = engine();
    int frames = 0;
    for (const auto& [f, list] : rec.events) {
        for (const InputEvent& ev : list) rd::Input::feed(ev);
        e.frame(1.0 / 60.0);
        if (++frames == 16) break;
    }
    e.frame(1.0 / 60.0);  // and whatever was queued last
    return 0;
}
