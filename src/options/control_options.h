// The run's on-screen and key controls as the player set them on the Options
// panel: the jump, fire and pause buttons take the keys and gamepad buttons
// bound to them, and the jump and fire buttons the size, opacity, side and
// place chosen for the thumbs, kept inside the safe area and clear of each
// other and of the pause button. Their hints go with them. On the panel's
// layout editor the same behaviour lets a finger drag the two controls.
#pragma once

#include <vector>

#include "platform/behaviour.h"
#include "platform/sprite.h"
#include "platform/ui.h"

namespace rundown {

class ControlOptions : public rd::Behaviour {
public:
    rd::Ref<rd::Button> jump, fire, pause;
    // The hints that point at the jump and fire buttons (none on the editor).
    rd::Ref<rd::SceneObject> jumpHint, fireHint;
    // Each hint picture and its mirror image, for a hint that points the other
    // way when its button changed sides.
    std::vector<const rd::Sprite*> hintPictures, hintMirrors;
    // The layout editor: a finger drags the jump and fire controls, and where
    // it lets go is stored.
    bool editable = false;

    // Size, opacity, sides and places back to the layout's (the editor's reset).
    void ResetTouch() { resetTouch(); }
    static void resetTouch();
    // Which control a finger drags now (the editor), or none.
    const rd::Button* dragged() const { return dragging.get(); }

    static void describe(rd::Describe<ControlOptions>& d) {
        d.field("jump", &ControlOptions::jump)
            .field("fire", &ControlOptions::fire)
            .field("pause", &ControlOptions::pause)
            .field("jumpHint", &ControlOptions::jumpHint)
            .field("fireHint", &ControlOptions::fireHint)
            .field("hintPictures", &ControlOptions::hintPictures)
            .field("hintMirrors", &ControlOptions::hintMirrors)
            .check([](const ControlOptions& c) {
                return c.hintPictures.size() == c.hintMirrors.size()
                           ? std::string()
                           : std::string("\"hintPictures\" and \"hintMirrors\" go in pairs");
            })
            .field("editable", &ControlOptions::editable)
            .op("ResetTouch", &ControlOptions::ResetTouch);
    }

protected:
    void onCreate() override;
    void update() override;

private:
    // Where a control stands: one of the layout's two bottom corners, moved
    // by the player (inward from its edge and up, canvas units) and scaled.
    struct Place {
        rd::AnchorBox anchor;
        rd::Vec2 pivot, position;
        bool captured = false;
    };
    struct Look {
        rd::Ref<rd::LayoutRect> rect;
        rd::AnchorBox anchor;
        rd::Vec2 pivot, position;
        rd::Ref<rd::Image> image;
        const rd::Sprite* sprite = nullptr;
        rd::Color color;
    };
    // What was applied last: a change of any of it places the controls again.
    struct Applied {
        int scale = -1, opacity = -1, swap = -1, jx = 0, jy = 0, fx = 0, fy = 0, text = -1;
        int width = 0, height = 0;
        rd::Rect safe;
        bool operator==(const Applied& o) const;
    };

    void applyBindings();
    void capture();
    void applyTouch();
    // Puts a control (0 jump, 1 fire) at its side's place, moved by `offset`.
    void put(int which, bool right, rd::Vec2 offset, float scale);
    void putHint(int which, bool right, rd::Vec2 offset, float scale);
    // The two controls' picture inside the safe area and no hit area over another's.
    bool clear();
    void drag();

    Place homes[2];  // the left (the jump's) and right (the fire's) places
    Look controlLooks[2];
    Place hintHomes[2];
    std::vector<Look> hintLooks[2];
    rd::Vec2 offsets[2];  // as applied, after the rules
    Applied applied;
    rd::Ref<rd::Button> dragging;
    int64_t finger = 0;
    rd::Vec2 fingerAt;
};

}  // namespace rundown
