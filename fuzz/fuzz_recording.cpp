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

// What a line-by-line recording does not write again: the screen's changes,
// the calendar, the run's start, its summary and its track.
bool sameRest(const Recording& a, const Recording& b) {
    if (a.screen != b.screen || a.touchFirst != b.touchFirst || a.canQuit != b.canQuit || a.clock != b.clock ||
        a.resizes != b.resizes || a.clockReads != b.clockReads || a.hasSummary != b.hasSummary)
        return false;
    if (a.hasSummary && (a.summary.mode != b.summary.mode || a.summary.day != b.summary.day ||
                         a.summary.distance != b.summary.distance))
        return false;
    const rd::RunStart &s = a.start, &t = b.start;
    if (s.scaledUs != t.scaledUs || s.unscaledUs != t.unscaledUs || s.backlogUs != t.backlogUs ||
        s.timeScale != t.timeScale || s.hasRandom != t.hasRandom || (s.hasRandom && s.random != t.random) ||
        s.device != t.device || s.focus != t.focus || s.keyMode != t.keyMode || s.touchHidden != t.touchHidden ||
        s.lastTimeScale != t.lastTimeScale || s.heldKeys != t.heldKeys || s.game != t.game ||
        s.pointers.size() != t.pointers.size() || a.track.poses != b.track.poses ||
        a.track.samples.size() != b.track.samples.size())
        return false;
    for (size_t i = 0; i < s.pointers.size(); ++i)
        if (s.pointers[i].id != t.pointers[i].id || s.pointers[i].position.x != t.pointers[i].position.x ||
            s.pointers[i].position.y != t.pointers[i].position.y || s.pointers[i].start.x != t.pointers[i].start.x ||
            s.pointers[i].start.y != t.pointers[i].start.y)
            return false;
    // The track is written in hundredths of a unit, as the reader reads it back.
    for (size_t i = 0; i < a.track.samples.size(); ++i) {
        const rd::TrackSample &x = a.track.samples[i], &y = b.track.samples[i];
        auto near = [](float p, float q) { return std::fabs(p - q) <= 0.011f + std::fabs(p) * 1e-6f; };
        if (x.ms != y.ms || x.pose != y.pose || !near(x.x, y.x) || !near(x.y, y.y)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Recording rec;
    std::string why;
    if (!rd::parseRecording(text, "fuzz", rec, why)) return 0;
    if (!inRange(rec)) std::abort();

    // What the reader took, the recorder writes back as the same recording:
    // the whole of it at once (as a kept run is written) and line by line (as --record writes).
    Recording whole;
    if (!rd::parseRecording(rd::writeRecording(rec), "fuzz", whole, why) || !same(rec, whole) || !sameRest(rec, whole))
        std::abort();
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
