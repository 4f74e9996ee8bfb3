// The browser's page work: a page is drawn by the browser from the sprites'
// SVG art at the density asked for ("atlas_<n>@<d>x.vector", laid out by the
// atlas index) or, for a page file, decoded by it (createImageBitmap, off the
// page's main thread where the browser can); its pixels are copied into the
// game's memory, and the jobs that wait for the page run on the frame loop.
// Decoded pages stay while jobs keep asking for them and go a few seconds
// after the last one.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <SDL2/SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/internal/page_work.h"

namespace rd::internal {

namespace {

// The JavaScript inside EM_JS keeps its own layout.
// clang-format off
// Starts making the page at `path` (web/page_art.js); the outcome is collected
// with rd_page_take(id, ...).
EM_JS(void, rd_page_decode, (const char* path, int id), {
    Module.rdPages = Module.rdPages || {};
    Module.rdMakePage(UTF8ToString(path), function(v) { Module.rdPages[id] = v; });
});

// 0 while decoding, 1 with the RGBA pixels (the caller frees them), -1 on a failure.
EM_JS(int, rd_page_take, (int id, int* out), {
    var v = Module.rdPages && Module.rdPages[id];
    if (!v) return 0;
    delete Module.rdPages[id];
    if (v.error) {
        console.warn("atlas page: " + v.error);
        return -1;
    }
    HEAP32[out >> 2] = v.ptr;
    HEAP32[(out >> 2) + 1] = v.w;
    HEAP32[(out >> 2) + 2] = v.h;
    return 1;
});
// clang-format on

// Decoded pages are let go this long after their last job.
constexpr double kKeepSeconds = 5.0;

}  // namespace

SDL_Surface* loadPageFile(const std::string& path, std::string& error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        error = IMG_GetError();
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return argb;
}

struct PageWork::Impl {
    std::function<std::string(int, int)> pageFile;
    struct Entry {
        std::unique_ptr<PagePixels> pixels;
        int decodeId = -1;  // decoding while >= 0
        bool failed = false;
        double lastUsed = 0;
    };
    std::map<std::pair<int, int>, Entry> pages;
    std::deque<std::shared_ptr<PageTask>> queue;
    int nextId = 1;

    void step() {
        const double now = emscripten_get_now() / 1000.0;
        for (auto& [key, e] : pages) {
            if (e.decodeId < 0) continue;
            int out[3] = {0, 0, 0};
            int got = rd_page_take(e.decodeId, out);
            if (got == 0) continue;
            e.decodeId = -1;
            if (got < 0) {
                e.failed = true;
                continue;
            }
            void* rgba = reinterpret_cast<void*>(static_cast<uintptr_t>(out[0]));
            SDL_Surface* view =
                SDL_CreateRGBSurfaceWithFormatFrom(rgba, out[1], out[2], 32, out[1] * 4, SDL_PIXELFORMAT_ABGR8888);
            SDL_Surface* argb = view ? SDL_ConvertSurfaceFormat(view, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
            if (view) SDL_FreeSurface(view);
            std::free(rgba);
            if (argb) e.pixels = std::make_unique<SurfacePage>(argb);
            else e.failed = true;
        }
        // Jobs whose page is there run now; the others start its decode and wait.
        for (auto it = queue.begin(); it != queue.end();) {
            PageTask& t = **it;
            Entry& e = pages[{t.density, t.page}];
            e.lastUsed = now;
            if (e.pixels) {
                t.run(*e.pixels, t);
            } else if (e.failed) {
                t.error = "cannot decode " + pageFile(t.density, t.page);
            } else {
                if (e.decodeId < 0) {
                    e.decodeId = nextId++;
                    rd_page_decode(pageFile(t.density, t.page).c_str(), e.decodeId);
                }
                ++it;
                continue;
            }
            t.done = true;
            it = queue.erase(it);
        }
        for (auto it = pages.begin(); it != pages.end();) {
            if (it->second.pixels && now - it->second.lastUsed > kKeepSeconds) it = pages.erase(it);
            else ++it;
        }
    }
};

PageWork::PageWork(std::function<std::string(int, int)> pageFile) : impl_(std::make_unique<Impl>()) {
    impl_->pageFile = std::move(pageFile);
}

PageWork::~PageWork() = default;

void PageWork::submit(const std::shared_ptr<PageTask>& task) { impl_->queue.push_back(task); }

bool PageWork::wait(const std::vector<std::shared_ptr<PageTask>>& tasks, double) {
    impl_->step();
    for (const auto& t : tasks)
        if (!t->done) return false;
    return true;
}

void PageWork::poll() { impl_->step(); }

bool PageWork::canWait() { return false; }

void PageWork::cancelPending() {
    for (auto& t : impl_->queue) {
        t->error = "cancelled";
        t->done = true;
    }
    impl_->queue.clear();
}

}  // namespace rd::internal

#endif
