// Work on atlas pages away from the frame: reading a page's pixels and
// turning them into what the drawing system uploads. On the desktop a few
// worker threads do it, reading only the bands of a page file a job needs (the
// only threads in the engine: they touch no SDL renderer, no engine object and
// no log, only files and the surfaces they are handed); in the browser the page is
// drawn by the browser from the SVG art (or a page file decoded by it) and the
// jobs run on the frame loop once their page is there. The drawing system waits for the
// jobs a frame cannot do without where waiting is possible, and draws without
// the rest until they are done where it is not.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rd::internal {

// The pixels of one page, as far as a job reads them.
class PagePixels {
public:
    virtual ~PagePixels() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Copies `from` (in page pixels) into a new ARGB8888 surface; nullptr on a
    // failure, with the reason in `error`.
    virtual SDL_Surface* read(const SDL_Rect& from, std::string& error) = 0;
};

// A page decoded whole (ARGB8888, owned).
class SurfacePage final : public PagePixels {
public:
    explicit SurfacePage(SDL_Surface* s) : s_(s) {}
    ~SurfacePage() override;
    SurfacePage(const SurfacePage&) = delete;
    SurfacePage& operator=(const SurfacePage&) = delete;
    int width() const override { return s_->w; }
    int height() const override { return s_->h; }
    SDL_Surface* read(const SDL_Rect& from, std::string& error) override;

private:
    SDL_Surface* s_;
};

// One piece of work and its outcome; `done` turns true once, after which the
// outcome may be read on the frame loop.
struct PageTask {
    int density = 0, page = 0;
    std::function<void(PagePixels&, PageTask&)> run;
    // Jobs that must be done before this one starts (the bands of a picture
    // before the job that readies it); another may run meanwhile.
    std::vector<std::shared_ptr<PageTask>> after;
    std::atomic<bool> done{false};
    // Outcome: surfaces the job made (the receiver frees them) and a reason on failure.
    std::vector<SDL_Surface*> surfaces;
    std::string error;
    // Free for the job's own results.
    std::shared_ptr<void> extra;
    ~PageTask();
};

class PageWork {
public:
    // `pageFile(density, page)` names the file of a page (under the assets).
    explicit PageWork(std::function<std::string(int, int)> pageFile);
    ~PageWork();
    PageWork(const PageWork&) = delete;
    PageWork& operator=(const PageWork&) = delete;

    void submit(const std::shared_ptr<PageTask>& task);
    // Waits until every task is done or `seconds` have passed; false when some are
    // still running. Where the platform cannot wait (the browser) it does what
    // can be done at once and returns.
    bool wait(const std::vector<std::shared_ptr<PageTask>>& tasks, double seconds);
    // Moves work along on the frame loop (the browser's finished decodes); a no-op on the desktop.
    void poll();
    // Whether wait() can block until work is done.
    static bool canWait();
    // Drops work not yet started (a device reset); running work finishes.
    void cancelPending();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Reads a whole page file (the game's banded format or a PNG) into an ARGB8888
// surface, on the calling thread: for tools, tests and benchmarks.
SDL_Surface* loadPageFile(const std::string& path, std::string& error);

}  // namespace rd::internal
