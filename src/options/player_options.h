// The player's options that hold in every scene, applied on the long-lived
// music player's object: the text size of the whole interface; and the
// pieces of the interface that grow with the text as one (the head-up
// display's counters), about the corner they hang from.
#pragma once

#include <vector>

#include "platform/behaviour.h"
#include "platform/ui.h"

namespace rundown {

class PlayerOptions : public rd::Behaviour {
public:
    static void describe(rd::Describe<PlayerOptions>&) {}

protected:
    void onCreate() override;
    void update() override;
};

class TextSizeGroup : public rd::Behaviour {
public:
    // Each grows by the text size about its anchor, its distance from it too.
    std::vector<rd::Ref<rd::LayoutRect>> items;

    static void describe(rd::Describe<TextSizeGroup>& d) { d.field("items", &TextSizeGroup::items); }

protected:
    void onCreate() override;
    void update() override;

private:
    struct Own {
        rd::Vec2 position;
        rd::Vec3 scale;
    };
    std::vector<Own> own;
    float applied = 1;
};

}  // namespace rundown
