// The ghost of the day: in a daily run, the day's best earlier try runs
// beside the runner as a see-through figure, where it was and in the pose it
// had at the same moment of its run, until the moment it died. It only shows:
// it touches nothing and takes no part in play (nor in the state hash). The
// option "ghost" turns it off.
#pragma once

#include <vector>

#include "platform/behaviour.h"
#include "platform/registry.h"
#include "platform/runs.h"
#include "platform/sprite.h"

namespace rundown {

class RunGhost : public rd::Behaviour {
public:
    rd::Ref<rd::SpriteRenderer> look;  // drawn in the pose of the moment, tinted see-through

    static void describe(rd::Describe<RunGhost>& d) { d.field("look", &RunGhost::look); }

    // Whether a track was found to show (tests).
    bool running() const { return !track_.samples.empty(); }

protected:
    void onCreate() override;
    void onFirstFrame() override;
    void update() override;

private:
    rd::RunTrack track_;
    std::vector<const rd::Sprite*> poses_;
    size_t at_ = 0;  // the sample last shown
};

}  // namespace rundown
