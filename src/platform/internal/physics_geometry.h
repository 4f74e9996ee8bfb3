// The physics layer's plain geometry: affine frames and their parts, the
// convex hull, convexity and ear-clipping of polygon outlines, collider
// outlines turned into the convex shapes Box2D takes, and an exact overlap
// test between two shapes. Nothing here knows the world or its components.
#pragma once

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/physics.h"

namespace rd::physics_internal {

bool finite(const Affine& m);
// The angle of the body frame that carries an object: the direction of its x
// axis in the world, or of its y axis when the x axis has collapsed.
float frameAngle(const Affine& m);
Affine bodyFrame(const b2Transform& xf);
// What is left of an object's world matrix once the body frame (position and
// angle) is taken out: its scale, mirroring and skew.
Affine shapeOf(const Affine& m, float angle);
// Equal but for float rounding.
bool close(const Affine& p, const Affine& q);
// a - b, brought into (-pi, pi].
float angleDelta(float a, float b);

// Points Box2D would weld together, and the convex hull of the rest (anticlockwise).
std::vector<b2Vec2> hullOf(std::vector<b2Vec2> pts);
float signedArea(const std::vector<b2Vec2>& p);
// A convex polygon Box2D accepts without complaint, or nothing.
bool makePolygon(const std::vector<b2Vec2>& pts, b2PolygonShape& out);
bool isConvex(const std::vector<b2Vec2>& p);
// Cuts a simple polygon into triangles by clipping ears.
std::vector<std::vector<b2Vec2>> triangulate(std::vector<b2Vec2> p);

// The Box2D shapes of a collider's outline carried into body space by
// `toBody`: circles and convex polygons (concave ones cut into triangles);
// pieces too small for Box2D are left out.
void forEachShape(const std::vector<ShapePiece>& pieces, const Affine& toBody,
                  const std::function<void(const b2Shape&)>& add);

// Exact overlap, without the thin skin Box2D keeps around polygons for contacts.
bool shapesOverlap(const b2Shape* a, int32 ia, const b2Transform& xa, const b2Shape* b, int32 ib,
                   const b2Transform& xb);

}  // namespace rd::physics_internal
