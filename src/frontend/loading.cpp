#include "frontend/loading.h"

#include "platform/log.h"

namespace rundown {

rd::Routine loadBehindScreen(std::shared_ptr<rd::SceneLoad>* ao, LoadingRoutine how) {
    std::shared_ptr<rd::SceneLoad> load = std::holds_alternative<int>(how.target)
                                              ? rd::Scenes::loadAsync(std::get<int>(how.target))
                                              : rd::Scenes::loadAsync(std::get<std::string>(how.target));
    if (how.logStart) rd::Log::line("StartLoad");
    if (!load) co_return;
    load->allowActivation = false;
    *ao = load;
    for (;;) {
        if (load->isDone() || load->failed()) co_return;
        // The load stops at exactly its ready value while activation is held
        // (see SceneLoad: the comparison is made in double, as the value is kept).
        if (load->progress() == how.ready) {
            co_await rd::wait(how.delay);
            load->allowActivation = true;
        }
        co_await rd::nextFrame();
    }
}

}  // namespace rundown
