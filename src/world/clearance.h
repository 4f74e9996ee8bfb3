// Where the spawners may put what comes in ahead so that a player who reacts
// in time always has a way past: a spinning ball or a bird is at the height of
// a jump, so it must not be where a jump is needed (over a pit, or within a
// jump's length of an obstacle that has to be jumped), nor so low over high
// ground that the runner cannot pass under it; an obstacle must not stand at
// a pit's edge with no room to jump both; a zombie dropped from above, or
// brought out where the ground probe lands, must not come down on the
// runner's head. A place that leaves no way past is
// moved to the nearest one that does, within a reach that keeps the thing
// coming in where and when it did.
#pragma once

#include "platform/math.h"

namespace rd {
class SceneObject;
}

namespace rundown::clearance {

// The nearest x to where `ball` stands, from `from` to `to`, at which it
// leaves a way past the pits and the roadside obstacles around it (the
// ground is laid that far first; where it stands when none does), and a
// height at least where it stands that the runner passes under.
rd::Vec2 placeForBall(const rd::SceneObject& ball, float from, float to);

// The nearest x at or after where `obstacle` stands, up to `to`, at which it
// can be jumped beside the pits and clear of the spinning balls; where it
// stands when none does.
float placeForObstacle(const rd::SceneObject& obstacle, float to);

// The x, from where `zombie` is dropped up to `to`, from which it lands far
// enough ahead of the runner to be shot or jumped: dropped where the runner
// will be as it comes down, it falls on the runner's head, out of reach of
// the shots and too fast to be jumped.
float placeForDrop(const rd::SceneObject& zombie, float to);

// The x, from where the ground `probe` is let fall up to where the view's
// right edge (now at `viewRight`) will be as it comes down, at which the
// `zombie` it brings out stands whole on one piece and lands far enough
// ahead of the runner to be shot or jumped: let fall from the top of the
// screen, it comes down most of a second later, with the runner half a view
// further on, and faster as the pace rises. Where it is let fall when no
// such place is in reach.
float placeForProbe(const rd::SceneObject& probe, const rd::SceneObject& zombie, float viewRight);

// The x, from where `bird` comes in up to `to`, from which it meets the
// runner away from the pits and the obstacles to be jumped: it flies at the
// height of a jump, and meeting the runner where a jump is needed it leaves
// no way past (a shot fired from the ground passes under it). Its height is
// at least where it comes in, and one the runner passes under where they meet.
rd::Vec2 placeForBird(const rd::SceneObject& bird, float speed, float to);

}  // namespace rundown::clearance
