// The page work behind the drawing system: work a frame waits for is done
// before work asked for ahead of its use, which may wait.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/internal/page_work.h"
#include "support/temp_dir.h"

namespace {

using rd::internal::PagePixels;
using rd::internal::PageTask;
using rd::internal::PageWork;

TEST(PageWork, WorkAFrameWaitsForGoesBeforeWorkAskedForAhead) {
    rdtest::TempDir dir;
    const std::string page = dir.file("page.png");
    SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_EQ(IMG_SavePNG(pixels, page.c_str()), 0);
    SDL_FreeSurface(pixels);

    PageWork work([&](int, int) { return page; });
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> started{false}, release{false};
    auto task = [&](int id) {
        auto t = std::make_shared<PageTask>();
        t->run = [&, id](PagePixels&, PageTask&) {
            if (id == 0) {
                // The job under way when the others are asked for.
                started = true;
                while (!release) SDL_Delay(1);
            }
            std::lock_guard<std::mutex> hold(lock);
            order.push_back(id);
        };
        return t;
    };
    const std::vector<std::shared_ptr<PageTask>> tasks = {task(0), task(1), task(2), task(3)};
    work.submit(tasks[0]);
    for (int i = 0; i < 5000 && !started; ++i) SDL_Delay(1);
    ASSERT_TRUE(started);
    for (int i = 1; i < 4; ++i) work.submit(tasks[size_t(i)]);  // 1 and 2 ahead of their use
    EXPECT_FALSE(work.wait({tasks[3]}, 0));                     // a frame needs 3
    release = true;
    ASSERT_TRUE(work.wait(tasks, 10));
    EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2}));
}

}  // namespace
