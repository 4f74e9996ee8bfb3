/*
 * Splits affine matrices into a rotation and what is left, and turns collider outlines into shapes
 * Box2D can take. forEachShape carries each outline piece through a matrix and hands circles and
 * convex polygons to its callback. An outline that is convex and has few enough points goes
 * straight to makePolygon; another is cut by triangulate first, and makePolygon then drops the
 * slivers. The functions keep no state between calls.
 */
#include "platform/internal/physics_geometry.h"

#include <algorithm>
#include <cmath>

namespace rd::physics_internal {

bool finite(const Affine& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.tx) && std::isfinite(m.ty);
}

float frameAngle(const Affine& m) {
    if (m.a != 0 || m.b != 0) return std::atan2(m.b, m.a);
    // A rotation's y axis is (-sin, cos), hence the swapped sign: c = -1, d = 0 gives atan2(1, 0),
    // a quarter turn.
    if (m.c != 0 || m.d != 0) return std::atan2(-m.c, m.d);
    return 0;
}

Affine bodyFrame(const b2Transform& xf) { return {xf.q.c, xf.q.s, -xf.q.s, xf.q.c, xf.p.x, xf.p.y}; }

// Multiplies by the inverse rotation and drops the translation. With the angle from frameAngle, a
// mirror in x comes out as one in y: a = -1, d = 1 has the angle pi, which leaves a = 1, d = -1.
Affine shapeOf(const Affine& m, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return {c * m.a + s * m.b, -s * m.a + c * m.b, c * m.c + s * m.d, -s * m.c + c * m.d, 0, 0};
}

namespace {
// The tolerance is absolute up to 1 and relative above it: 1000 may differ by 0.01. NaN is close
// to nothing.
bool close(float x, float y) { return std::abs(x - y) <= 1e-5f * std::max({1.0f, std::abs(x), std::abs(y)}); }
}  // namespace

bool close(const Affine& p, const Affine& q) {
    return close(p.a, q.a) && close(p.b, q.b) && close(p.c, q.c) && close(p.d, q.d) && close(p.tx, q.tx) &&
           close(p.ty, q.ty);
}

float angleDelta(float a, float b) {
    // fmod leaves less than one full turn, so a single correction is enough: 3 and -3 differ by 6,
    // which becomes about -0.28.
    float d = std::fmod(a - b, 2 * b2_pi);
    if (d > b2_pi) d -= 2 * b2_pi;
    if (d < -b2_pi) d += 2 * b2_pi;
    return d;
}

namespace {
// Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line from
// o to a.
float cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
}  // namespace

std::vector<b2Vec2> hullOf(std::vector<b2Vec2> pts) {
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> unique;
    for (const b2Vec2& p : pts) {
        bool near = false;
        for (const b2Vec2& q : unique)
            if (b2DistanceSquared(p, q) < weld * weld) near = true;
        if (!near) unique.push_back(p);
    }
    if (unique.size() < 3) return {};
    std::sort(unique.begin(), unique.end(), [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<b2Vec2> hull(2 * unique.size());
    size_t k = 0;
    // The lower chain from left to right. Popping on zero as well as on right turns drops points
    // in the middle of a straight edge.
    for (size_t i = 0; i < unique.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], unique[i]) <= 0) --k;
        hull[k++] = unique[i];
    }
    // The upper chain back to the left; t keeps it from popping the finished lower chain.
    for (size_t i = unique.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], unique[i - 1]) <= 0) --k;
        hull[k++] = unique[i - 1];
    }
    // The last point repeats the first. Points all on one line leave two here, which makePolygon
    // refuses.
    hull.resize(k - 1);
    return hull;
}

float signedArea(const std::vector<b2Vec2>& p) {
    float a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) a += p[i].x * p[(i + 1) % n].y - p[(i + 1) % n].x * p[i].y;
    return 0.5f * a;
}

bool makePolygon(const std::vector<b2Vec2>& pts, b2PolygonShape& out) {
    std::vector<b2Vec2> hull = hullOf(pts);
    // Checked before Set, which asserts on bad input. On false, out is untouched.
    if (hull.size() < 3 || hull.size() > b2_maxPolygonVertices || signedArea(hull) < 1e-5f) return false;
    out.Set(hull.data(), static_cast<int32>(hull.size()));
    return true;
}

bool isConvex(const std::vector<b2Vec2>& p) {
    size_t n = p.size();
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        float c = cross(p[i], p[(i + 1) % n], p[(i + 2) % n]);
        // Nearly straight corners have no say, so extra points along an edge don't make an outline
        // concave.
        if (std::abs(c) < 1e-9f) continue;
        int s = c > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}

std::vector<std::vector<b2Vec2>> triangulate(std::vector<b2Vec2> p) {
    std::vector<std::vector<b2Vec2>> out;
    if (signedArea(p) < 0) std::reverse(p.begin(), p.end());
    auto inside = [](b2Vec2 a, b2Vec2 b, b2Vec2 c, b2Vec2 q) {
        return cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0;
    };
    size_t guard = 0;
    // Each pass removes one corner: five points take two clips and give three triangles.
    while (p.size() > 3 && guard++ < 10000) {
        size_t n = p.size();
        bool clipped = false;
        for (size_t i = 0; i < n; ++i) {
            b2Vec2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
            if (cross(a, b, c) <= 0) continue;
            bool ear = true;
            for (size_t j = 0; j < n && ear; ++j) {
                if (j == i || j == (i + n - 1) % n || j == (i + 1) % n) continue;
                if (inside(a, b, c, p[j])) ear = false;
            }
            if (!ear) continue;
            out.push_back({a, b, c});
            p.erase(p.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) break;  // not a simple polygon: keep what was cut
    }
    if (p.size() == 3) out.push_back(p);
    return out;
}

void forEachShape(const std::vector<ShapePiece>& pieces, const Affine& rel,
                  const std::function<void(const b2Shape&)>& add) {
    // Box2D has no ellipses, so a circle takes the longer axis: scaled by 2 and 3, radius 1
    // becomes 3.
    float scale = std::max(std::sqrt(rel.a * rel.a + rel.b * rel.b), std::sqrt(rel.c * rel.c + rel.d * rel.d));
    for (const ShapePiece& piece : pieces) {
        std::vector<b2Vec2> pts;
        for (Vec2 p : piece.points) {
            Vec2 q = rel.apply(p);
            pts.push_back({q.x, q.y});
        }
        switch (piece.kind) {
            case ShapePiece::Kind::Circle: {
                float r = piece.radius * scale;
                // Written as a negation so that a NaN radius is left out too.
                if (!(r >= 1e-4f)) break;
                b2CircleShape shape;
                Vec2 q = rel.apply(piece.center);
                shape.m_p = {q.x, q.y};
                shape.m_radius = r;
                add(shape);
                break;
            }
            case ShapePiece::Kind::Polygon: {
                b2PolygonShape shape;
                if (pts.size() <= b2_maxPolygonVertices && isConvex(pts)) {
                    if (makePolygon(pts, shape)) add(shape);
                    break;
                }
                for (const auto& tri : triangulate(pts))
                    if (makePolygon(tri, shape)) add(shape);
                break;
            }
        }
    }
}

bool shapesOverlap(const b2Shape* a, int32 ia, const b2Transform& xa, const b2Shape* b, int32 ib,
                   const b2Transform& xb) {
    b2DistanceInput in;
    in.proxyA.Set(a, ia);
    in.proxyB.Set(b, ib);
    in.transformA = xa;
    in.transformB = xb;
    // Measures between the bare cores; only circle radii are subtracted below. A circle of radius
    // 1 centred 0.9 from a box side gives -0.1, an overlap; at 1.5 it gives 0.5, none.
    in.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    float ra = a->GetType() == b2Shape::e_circle ? a->m_radius : 0.0f;
    float rb = b->GetType() == b2Shape::e_circle ? b->m_radius : 0.0f;
    return out.distance - ra - rb < 1e-5f;
}

}  // namespace rd::physics_internal
