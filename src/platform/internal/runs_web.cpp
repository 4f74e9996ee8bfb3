// The browser's side of kept runs: a run downloads as a file, goes onto the
// clipboard as a link whose fragment holds it compressed (when the link fits
// in 2,000 characters), and comes back from the page's file picker or from
// such a link (web/runs_page.js reads the fragment). What the page hands in
// is read as warily as any file from a stranger.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/engine.h"
#include "platform/internal/runs_system.h"

namespace rd::web {

namespace {

EM_JS(void, rd_page_download_run, (const char* name, const char* text), {
    var blob = new Blob([UTF8ToString(text)], {
        type:
            "text/plain"
    });
    var a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = UTF8ToString(name);
    document.body.appendChild(a);
    a.click();
    setTimeout(
        function() {
            URL.revokeObjectURL(a.href);
            a.remove();
        },
        1000);
});

EM_JS(void, rd_page_share_run, (const char* text), {
    if (window.rundownRuns) window.rundownRuns.share(UTF8ToString(text));
});

EM_JS(void, rd_page_pick_run, (), {
    if (window.rundownRuns) window.rundownRuns.pick();
});

}  // namespace

void downloadRun(const std::string& fileName, const std::string& text) {
    rd_page_download_run(fileName.c_str(), text.c_str());
}

void shareRunLink(const std::string& text) { rd_page_share_run(text.c_str()); }

void pickRunFile() { rd_page_pick_run(); }

}  // namespace rd::web

extern "C" {

// A run from the page (a link's fragment, a file picked): watched from the
// menu; 1 when it plays, 0 when it is no run this game can play (the notice says why).
EMSCRIPTEN_KEEPALIVE int rd_runs_open_text(const char* text) {
    rd::RunsSystem* runs = rd::RunsSystem::current();
    rd::Engine* e = rd::Engine::current();
    if (!runs || !e || !text) return 0;
    if (runs->watching()) return 0;
    return runs->openText(text, "the run opened") ? 1 : 0;
}

// What the page has to tell the player (a link that would not fit, a file it could not read).
EMSCRIPTEN_KEEPALIVE void rd_runs_notice(const char* text) {
    if (rd::RunsSystem* runs = rd::RunsSystem::current(); runs && text) runs->notice(text);
}

// The watch as it stands: "watching FRAME LAST PAUSED SPEED OVER" and the
// bar's buttons (pause, speed, leave) as x y w h in pixels from the bottom-left;
// "live" when no run is watched.
EMSCRIPTEN_KEEPALIVE const char* rd_query_watch() {
    static std::string text;
    rd::RunsSystem* runs = rd::RunsSystem::current();
    if (!runs || !runs->watching()) return "live";
    char buf[256];
    auto r = [&](rd::RunsSystem::BarButton b) { return runs->barButton(b); };
    const rd::Rect p = r(rd::RunsSystem::BarButton::Pause), s = r(rd::RunsSystem::BarButton::Speed),
                   l = r(rd::RunsSystem::BarButton::Leave);
    std::snprintf(buf, sizeof buf, "watching %lld %lld %d %d %d %g %g %g %g %g %g %g %g %g %g %g %g",
                  static_cast<long long>(runs->watchFrame()), static_cast<long long>(runs->watched().lastFrame),
                  runs->paused() ? 1 : 0, runs->speed(), runs->watchOver() ? 1 : 0, p.x, p.y, p.w, p.h, s.x, s.y, s.w,
                  s.h, l.x, l.y, l.w, l.h);
    text = buf;
    return text.c_str();
}

// The state hash, as --print-state-hash prints it, in hexadecimal.
EMSCRIPTEN_KEEPALIVE const char* rd_query_state_hash() {
    static char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rd::RunsSystem::stateHash()));
    return buf;
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
