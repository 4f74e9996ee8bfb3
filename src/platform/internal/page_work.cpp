// The desktop's page work: a few worker threads that read atlas pages through
// SDL's byte reader, band by band from the game's page files (PNG pages, which
// tests and older bakes may have, are decoded whole), and run the drawing
// system's jobs on the pixels, each job once the jobs it comes after are done.
#ifndef __EMSCRIPTEN__

#include <SDL2/SDL_image.h>
#include <zstd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/internal/page_format.h"
#include "platform/internal/page_work.h"

namespace rd::internal {

namespace {

bool endsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

uint32_t u32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The decompression state, some 80 KiB: one for all the pages a thread reads,
// not one per page.
struct Decompressor {
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    ~Decompressor() { ZSTD_freeDCtx(ctx); }
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// A page in the game's format: its header read once, its bands on demand with
// the reading thread's decompressor.
class BandedPage final : public PagePixels {
public:
    explicit BandedPage(Decompressor& unpack) : unpack_(unpack) {}
    bool open(const std::string& path, std::string& error) {
        path_ = path;
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        if (!rw) {
            error = "cannot open " + path + ": " + SDL_GetError();
            return false;
        }
        unsigned char head[page::kHeaderBytes];
        bool ok = SDL_RWread(rw, head, 1, sizeof head) == sizeof head && std::memcmp(head, page::kMagic, 4) == 0 &&
                  u32(head + 4) == page::kVersion;
        if (ok) {
            w_ = int(u32(head + 8));
            h_ = int(u32(head + 12));
            rows_ = int(u32(head + 16));
            const uint32_t bands = u32(head + 20);
            ok = w_ > 0 && h_ > 0 && rows_ > 0 && w_ <= 16384 && h_ <= 16384 &&
                 bands == uint32_t((h_ + rows_ - 1) / rows_);
            if (ok) {
                std::vector<unsigned char> table(8 * (size_t(bands) + 1));
                ok = SDL_RWread(rw, table.data(), 1, table.size()) == table.size();
                for (size_t i = 0; ok && i <= bands; ++i) {
                    offsets_.push_back(uint64_t(u32(&table[8 * i])) | uint64_t(u32(&table[8 * i + 4])) << 32);
                    ok = i == 0 || offsets_[i] >= offsets_[i - 1];
                }
            }
        }
        SDL_RWclose(rw);
        if (!ok) error = path + " is not an atlas page of this version";
        return ok;
    }
    int width() const override { return w_; }
    int height() const override { return h_; }

    SDL_Surface* read(const SDL_Rect& from, std::string& error) override {
        SDL_Rect r = from;
        if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > w_ || r.y + r.h > h_) {
            error = "a sprite reaches outside its page " + path_;
            return nullptr;
        }
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_RWops* rw = out ? SDL_RWFromFile(path_.c_str(), "rb") : nullptr;
        if (!rw) {
            if (out) SDL_FreeSurface(out);
            error = "cannot read " + path_ + ": " + SDL_GetError();
            return nullptr;
        }
        const size_t rowBytes = size_t(w_) * 4;
        // Buffers for one band at a time, let go with the read.
        std::vector<unsigned char> packed_, band_(rowBytes * size_t(rows_));
        bool ok = unpack_.ctx != nullptr;
        for (int b = r.y / rows_; ok && b <= (r.y + r.h - 1) / rows_; ++b) {
            const int y0 = b * rows_, n = std::min(rows_, h_ - y0);
            const uint64_t at = offsets_[size_t(b)], size = offsets_[size_t(b) + 1] - at;
            packed_.resize(size);
            ok = SDL_RWseek(rw, Sint64(at), RW_SEEK_SET) >= 0 && SDL_RWread(rw, packed_.data(), 1, size) == size;
            size_t got =
                ok ? ZSTD_decompressDCtx(unpack_.ctx, band_.data(), rowBytes * size_t(n), packed_.data(), size) : 0;
            ok = ok && !ZSTD_isError(got) && got == rowBytes * size_t(n);
            for (int y = std::max(y0, r.y); ok && y < std::min(y0 + n, r.y + r.h); ++y)
                std::memcpy(static_cast<char*>(out->pixels) + size_t(y - r.y) * size_t(out->pitch),
                            band_.data() + size_t(y - y0) * rowBytes + size_t(r.x) * 4, size_t(r.w) * 4);
        }
        SDL_RWclose(rw);
        if (!ok) {
            SDL_FreeSurface(out);
            error = path_ + " is damaged";
            return nullptr;
        }
        return out;
    }

private:
    Decompressor& unpack_;
    std::string path_;
    int w_ = 0, h_ = 0, rows_ = 0;
    std::vector<uint64_t> offsets_;
};

SDL_Surface* decodePng(const std::string& path, std::string& error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        error = "cannot load the atlas page " + path + ": " + IMG_GetError();
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb) error = "cannot convert " + path + ": " + SDL_GetError();
    return argb;
}

}  // namespace

// The atlas tests read pages with it (cppcheck loses it between the desktop's and the browser's).
// cppcheck-suppress unusedFunction
SDL_Surface* loadPageFile(const std::string& path, std::string& error) {
    if (!endsWith(path, page::kExtension)) return decodePng(path, error);
    Decompressor unpack;
    BandedPage p(unpack);
    if (!p.open(path, error)) return nullptr;
    return p.read({0, 0, p.width(), p.height()}, error);
}

// Workers: a large picture's bands are made side by side, so that the frame
// that waits for a new background (a retry's) waits a fraction as long; the
// frame loop keeps a core of its own.
int workerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(int(cores) - 1, 1, 4);
}

struct PageWork::Impl {
    std::function<std::string(int, int)> pageFile;
    std::mutex lock;
    std::condition_variable wake, finished;
    std::deque<std::shared_ptr<PageTask>> queue;
    bool stop = false;
    int busy = 0;
    bool worked = false;
    // What each worker owns: its decompressor and the pages it has open.
    struct Worker {
        Decompressor unpack;
        std::map<std::string, std::unique_ptr<PagePixels>> open;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Worker>> workers;

    static PagePixels* pixels(Worker& w, const std::string& path, std::string& error) {
        auto it = w.open.find(path);
        if (it != w.open.end()) return it->second.get();
        std::unique_ptr<PagePixels> p;
        if (endsWith(path, page::kExtension)) {
            auto banded = std::make_unique<BandedPage>(w.unpack);
            if (banded->open(path, error)) p = std::move(banded);
        } else if (SDL_Surface* s = decodePng(path, error)) {
            // A whole decoded PNG is large: it stays only while jobs for it follow one another.
            dropDecoded(w);
            p = std::make_unique<SurfacePage>(s);
        }
        if (!p) return nullptr;
        return w.open.emplace(path, std::move(p)).first->second.get();
    }

    static void dropDecoded(Worker& w) {
        for (auto i = w.open.begin(); i != w.open.end();)
            i = dynamic_cast<SurfacePage*>(i->second.get()) ? w.open.erase(i) : std::next(i);
    }

    // The first job in the queue whose earlier jobs are done (under the lock).
    std::deque<std::shared_ptr<PageTask>>::iterator ready() {
        return std::find_if(queue.begin(), queue.end(), [](const std::shared_ptr<PageTask>& t) {
            return std::all_of(t->after.begin(), t->after.end(), [](const auto& a) { return a->done.load(); });
        });
    }

    void loop(Worker& w) {
        for (;;) {
            std::shared_ptr<PageTask> task;
            {
                std::unique_lock<std::mutex> hold(lock);
                if (queue.empty()) {
                    // Idle: decoded PNG pages go, and once no worker is busy
                    // the memory the work used goes back to the system.
                    dropDecoded(w);
#ifdef __GLIBC__
                    if (worked && busy == 0) {
                        malloc_trim(0);
                        worked = false;
                    }
#endif
                }
                wake.wait(hold, [this] { return stop || ready() != queue.end(); });
                if (stop) return;
                auto it = ready();
                task = *it;
                queue.erase(it);
                ++busy;
            }
            std::string error;
            if (PagePixels* p = pixels(w, pageFile(task->density, task->page), error)) task->run(*p, *task);
            else task->error = error;
            {
                std::lock_guard<std::mutex> hold(lock);
                task->done = true;
                task->after.clear();
                --busy;
                worked = true;
            }
            finished.notify_all();
            // A job that others came after may let them start.
            wake.notify_all();
        }
    }
};

PageWork::PageWork(std::function<std::string(int, int)> pageFile) : impl_(std::make_unique<Impl>()) {
#ifdef __GLIBC__
    // Pictures come and go in pieces of a few megabytes. By default glibc
    // raises its threshold for mapping large blocks each time one is freed, and
    // keeps later ones in its heaps, where freed memory stays with the process;
    // a fixed threshold gives every large block back when it is freed, and one
    // heap for the workers and the frame loop keeps their leftovers together.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
    impl_->pageFile = std::move(pageFile);
    for (int i = workerCount(); i > 0; --i) impl_->workers.push_back(std::make_unique<Impl::Worker>());
    for (auto& w : impl_->workers) w->thread = std::thread([this, worker = w.get()] { impl_->loop(*worker); });
}

PageWork::~PageWork() {
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->stop = true;
        impl_->queue.clear();
    }
    impl_->wake.notify_all();
    for (auto& w : impl_->workers) w->thread.join();
}

void PageWork::submit(const std::shared_ptr<PageTask>& task) {
    {
        std::lock_guard<std::mutex> hold(impl_->lock);
        impl_->queue.push_back(task);
    }
    impl_->wake.notify_one();
}

bool PageWork::wait(const std::vector<std::shared_ptr<PageTask>>& tasks, double seconds) {
    auto allDone = [&] {
        for (const auto& t : tasks)
            if (!t->done) return false;
        return true;
    };
    std::unique_lock<std::mutex> hold(impl_->lock);
    // The frame waits for these: they go before work asked for ahead (the
    // next theme, an animation's next picture), which can wait.
    std::deque<std::shared_ptr<PageTask>>& q = impl_->queue;
    auto waited = [&](const std::shared_ptr<PageTask>& t) {
        return std::find(tasks.begin(), tasks.end(), t) != tasks.end();
    };
    std::stable_partition(q.begin(), q.end(), waited);
    return impl_->finished.wait_for(hold, std::chrono::duration<double>(seconds), allDone);
}

void PageWork::poll() {}

bool PageWork::canWait() { return true; }

void PageWork::cancelPending() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    for (auto& t : impl_->queue) {
        t->error = "cancelled";
        t->done = true;
        t->after.clear();
    }
    impl_->queue.clear();
    impl_->finished.notify_all();
}

}  // namespace rd::internal

#endif
