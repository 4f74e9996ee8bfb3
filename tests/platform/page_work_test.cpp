// The page work behind the drawing system: work a frame waits for is done
// before work asked for ahead of its use, which may wait, and a job that comes
// after others starts only once they are done.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/internal/page_work.h"
#include "support/temp_dir.h"

namespace {

using rd::internal::PagePixels;
using rd::internal::PageTask;
using rd::internal::PageWork;

// A page file the jobs are run on.
struct OnePage {
    rdtest::TempDir dir;
    std::string path = dir.file("page.png");
    OnePage() {
        SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
        IMG_SavePNG(pixels, path.c_str());
        SDL_FreeSurface(pixels);
    }
};

// Jobs that note the order they ran in; a held one runs until it is let go.
struct Jobs {
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::unique_ptr<std::atomic<bool>>> started, release;
    std::shared_ptr<PageTask> make(int id, bool held) {
        started.push_back(std::make_unique<std::atomic<bool>>(false));
        release.push_back(std::make_unique<std::atomic<bool>>(!held));
        std::atomic<bool>* go = release.back().get();
        std::atomic<bool>* on = started.back().get();
        auto t = std::make_shared<PageTask>();
        t->run = [this, id, go, on](PagePixels&, PageTask&) {
            *on = true;
            while (!*go) SDL_Delay(1);
            std::lock_guard<std::mutex> hold(lock);
            order.push_back(id);
        };
        return t;
    }
    size_t at(int id) {
        std::lock_guard<std::mutex> hold(lock);
        return size_t(std::find(order.begin(), order.end(), id) - order.begin());
    }
};

bool within(const std::function<bool()>& yes, int ms) {
    for (int i = 0; i < ms && !yes(); ++i) SDL_Delay(1);
    return yes();
}

TEST(PageWork, WorkAFrameWaitsForGoesBeforeWorkAskedForAhead) {
    OnePage page;
    PageWork work([&](int, int) { return page.path; });
    Jobs jobs;
    // Every worker busy with a held job: held jobs are handed in until one waits its turn.
    std::vector<std::shared_ptr<PageTask>> tasks;
    for (int id = 0;; ++id) {
        ASSERT_LT(id, 64);
        tasks.push_back(jobs.make(id, true));
        work.submit(tasks.back());
        if (!within([&] { return jobs.started[size_t(id)]->load(); }, 500)) break;
    }
    const int busy = int(tasks.size()) - 1;
    auto ahead1 = jobs.make(100, false), ahead2 = jobs.make(101, false), needed = jobs.make(102, false);
    for (const auto& t : {ahead1, ahead2, needed}) work.submit(t);  // the first two ahead of their use
    EXPECT_FALSE(work.wait({needed}, 0));                           // a frame needs the last
    *jobs.release[0] = true;                                        // one worker comes free
    ASSERT_TRUE(work.wait({needed}, 10));
    for (auto& go : jobs.release) *go = true;
    tasks.insert(tasks.end(), {ahead1, ahead2});
    ASSERT_TRUE(work.wait(tasks, 10));
    EXPECT_LT(jobs.at(102), jobs.at(100));
    EXPECT_LT(jobs.at(102), jobs.at(101));
    EXPECT_LT(jobs.at(102), jobs.at(busy));  // the held job that waited its turn was asked for before it
}

// A job handed in after others it needs (a picture's bands) starts only once
// they are done, however many workers are free meanwhile.
TEST(PageWork, AJobStartsOnlyOnceTheJobsItComesAfterAreDone) {
    OnePage page;
    PageWork work([&](int, int) { return page.path; });
    Jobs jobs;
    auto band1 = jobs.make(1, true), band2 = jobs.make(2, false), last = jobs.make(3, false);
    last->after = {band1, band2};
    work.submit(band1);
    work.submit(band2);
    work.submit(last);
    ASSERT_TRUE(work.wait({band2}, 10));
    EXPECT_FALSE(work.wait({last}, 0.2));
    EXPECT_FALSE(jobs.started[2]->load());
    *jobs.release[0] = true;
    ASSERT_TRUE(work.wait({last}, 10));
    EXPECT_EQ(jobs.at(3), 2u);
}

}  // namespace
