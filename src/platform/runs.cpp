/*
 * Forwards the game's calls about runs to the current RunsSystem, and adds the steps that differ
 * between the desktop and the browser. Calls that need the system look it up afresh and, when
 * there is none, return false, zero or something empty, or do nothing; parsing a run's text needs
 * no system. An export takes the kept text and, on the desktop, passes it through downloadsFolder
 * and writeNew, while in the browser the page downloads it. Messages for the player are left with
 * the system through notice(), and takeNotice hands them over.
 */
#include "runs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <unistd.h>
#endif

#include "engine.h"
#include "internal/runs_system.h"
#include "log.h"

namespace rd {

namespace {
RunsSystem* runs() { return RunsSystem::current(); }

#ifndef __EMSCRIPTEN__
// The player's downloads folder, as the desktop names it (XDG user dirs),
// else ~/Downloads, else the home folder.
std::string downloadsFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const char* home = std::getenv("HOME");
    const std::string homeDir = home && *home ? home : "";
    // The variable counts only when it is an absolute path to an existing folder; otherwise the
    // search goes on. The error_code form of is_directory keeps a failed lookup from throwing.
    if (const char* x = std::getenv("XDG_DOWNLOAD_DIR"); x && *x == '/' && fs::is_directory(x, ec)) return x;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (config && *config == '/' ? std::string(config) : homeDir + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirs);
    for (std::string line; std::getline(in, line);) {
        const std::string key = "XDG_DOWNLOAD_DIR=\"";
        // The prefix test comes first, so back() is never called on an empty line.
        if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
        // The value lies between the quotes. A line that is just the key has its one quote counted
        // twice: the length wraps round to the largest size_t, substr gives "", and the empty
        // check below skips it.
        std::string v = line.substr(key.size(), line.size() - key.size() - 1);
        // With HOME=/home/u, "$HOME/Load" becomes /home/u/Load.
        if (v.rfind("$HOME", 0) == 0) v = homeDir + v.substr(5);
        if (!v.empty() && v[0] == '/' && fs::is_directory(v, ec)) return v;
    }
    if (!homeDir.empty() && fs::is_directory(homeDir + "/Downloads", ec)) return homeDir + "/Downloads";
    return homeDir.empty() ? "." : homeDir;
}

// A new file in `dir`, never one that is there already (nor a link's target).
bool writeNew(const std::string& dir, const std::string& base, const std::string& text, std::string& path) {
    // Names run base.run, base-2.run and so on to base-999.run; when all are taken the function
    // gives up.
    for (int n = 1; n < 1000; ++n) {
        path = dir + "/" + base + (n == 1 ? "" : "-" + std::to_string(n)) + ".run";
        // O_EXCL makes the existence check and the creation one step, so a file that appears
        // meanwhile gives EEXIST and the next number is tried.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        size_t done = 0;
        bool ok = true;
        // write() may take only part of the text, so the loop goes on from `done`. An interrupted
        // call is retried; a return of 0 counts as failure, or the loop might never end.
        while (ok && done < text.size()) {
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += size_t(w);
        }
        // close() stands first so that it runs even after a failed write, and its own error fails
        // the export too.
        ok = ::close(fd) == 0 && ok;
        // A partial file is removed, so it neither passes for a run nor uses up a name.
        if (!ok) ::unlink(path.c_str());
        return ok;
    }
    return false;
}
#endif
}  // namespace

#ifdef __EMSCRIPTEN__
namespace web {
// runs_web.cpp: the page's side of sharing.
void downloadRun(const std::string& fileName, const std::string& text);
void shareRunLink(const std::string& text);
void pickRunFile();
}  // namespace web
#endif

namespace Runs {

void setGameState(SaveState save, LoadState load) { RunsSystem::setGameState(std::move(save), std::move(load)); }

bool recording() { return runs() && runs()->recordingRun(); }
double runTime() { return runs() ? runs()->runSeconds() : 0.0; }

bool keep(const std::string& name, const RunSummary& summary, const RunTrack& track) {
    return runs() && runs()->keep(name, summary, track);
}

bool read(const std::string& name, RunSummary& summary, RunTrack* track) {
    // Read into a local first, so a failure leaves the caller's summary and track as they were.
    Recording r;
    if (!runs() || !runs()->readKept(name, r)) return false;
    summary = r.summary;
    if (track) *track = std::move(r.track);
    return true;
}

std::vector<std::string> kept() { return runs() ? runs()->keptNames() : std::vector<std::string>{}; }

void forget(const std::string& name) {
    if (runs()) runs()->forget(name);
}

bool watch(const std::string& name) {
    if (!runs() || runs()->watching()) return false;
    // Only tests that the run can be read, so that a failure gets its own notice; openText is then
    // given the raw text.
    Recording check;
    if (!runs()->readKept(name, check)) {
        runs()->notice("That run is not kept any more");
        return false;
    }
    return runs()->openText(runs()->keptText(name), name);
}

bool watching() { return runs() && runs()->watching(); }

std::string keptText(const std::string& name) { return runs() ? runs()->keptText(name) : std::string(); }
bool watchEnded() { return runs() && runs()->watchOver(); }

bool readFacts(const std::string& text, RunFacts& out, std::string& why) {
    Recording r;
    // `out` is filled only after the whole text parses; on failure only `why` may have changed.
    if (!parseRecording(text, "the run", r, why)) return false;
    out.version = r.version;
    out.seed = r.seed;
    out.ints = r.ints;
    out.lastFrame = r.lastFrame;
    out.hasSummary = r.hasSummary;
    out.summary = r.summary;
    return true;
}

bool exportRun(const std::string& name) {
    if (!runs()) return false;
    const std::string text = runs()->keptText(name);
    if (text.empty()) {
        runs()->notice("That run is not kept any more");
        return false;
    }
#ifdef __EMSCRIPTEN__
    web::downloadRun("rundown-" + name + ".run", text);
    runs()->notice("The run downloads as rundown-" + name + ".run");
    return true;
#else
    std::string path;
    // For the name "a1" this tries rundown-a1.run, then rundown-a1-2.run; `path` comes back with
    // the name used.
    if (!writeNew(downloadsFolder(), "rundown-" + name, text, path)) {
        runs()->notice("The run could not be saved in " + downloadsFolder() + ": " + std::strerror(errno));
        return false;
    }
    runs()->notice("Saved as " + path);
    return true;
#endif
}

bool canShareLinks() {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return false;
#endif
}

bool shareLink(const std::string& name) {
#ifdef __EMSCRIPTEN__
    if (!runs()) return false;
    // A copy in memory: dropping its track leaves the kept run unchanged.
    Recording r;
    if (!runs()->readKept(name, r)) {
        runs()->notice("That run is not kept any more");
        return false;
    }
    // A link holds what plays the run, not its ghost's track.
    r.track = RunTrack{};
    web::shareRunLink(writeRecording(r));
    return true;
#else
    (void)name;
    return false;
#endif
}

bool canPickFiles() { return canShareLinks(); }

bool pickFile() {
#ifdef __EMSCRIPTEN__
    // The call returns no result, so true means the picker was asked for, not that a run was
    // chosen.
    web::pickRunFile();
    return true;
#else
    return false;
#endif
}

std::string takeNotice() { return runs() ? runs()->takeNotice() : std::string(); }

}  // namespace Runs

}  // namespace rd
