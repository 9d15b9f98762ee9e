// Points, sizes, rectangles and 2-D affine transforms in design units (y grows upwards).
#pragma once

#include <algorithm>
#include <cmath>

namespace stage {

// Small value types for plane geometry: vectors combine into rectangles, and transforms map
// points, directions and whole rectangles. Operators return new values, apart from += and -=,
// which change their left side. Equality with == is exact, so results of float arithmetic are
// better compared with near().
struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float px, float py) : x(px), y(py) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::hypot(x, y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
    /// Component-wise equality within `tolerance`.
    bool near(Vec2 o, float tolerance = 1e-4f) const {
        // The tolerance holds for each axis separately, so two points that differ by the full
        // tolerance on both are still near.
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance;
    }
};

using Point = Vec2;

struct Size {
    float width = 0;
    float height = 0;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr bool operator==(const Size&) const = default;
};

// The origin is the lower-left corner as long as width and height are not negative. The tests
// below rely on that, since nothing here normalises a negative size.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}

    constexpr float minX() const { return origin.x; }
    constexpr float maxX() const { return origin.x + size.width; }
    constexpr float minY() const { return origin.y; }
    constexpr float maxY() const { return origin.y + size.height; }
    constexpr float midX() const { return origin.x + size.width / 2; }
    constexpr float midY() const { return origin.y + size.height / 2; }
    /// Edges included, as a finger on the border still counts as inside.
    constexpr bool containsPoint(Vec2 p) const {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    constexpr bool intersects(const Rect& o) const {
        // Two rectangles miss each other only when a gap separates them on some axis. Shared edges
        // count as overlap: spans 0..10 and 10..20 intersect, because 10 < 10 is false.
        return !(maxX() < o.minX() || o.maxX() < minX() || maxY() < o.minY() || o.maxY() < minY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

/// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    /// Rotation by `degrees` clockwise on a y-up plane.
    static AffineTransform rotation(float degrees) {
        const float r = degrees * static_cast<float>(M_PI) / 180.0f;
        const float cs = std::cos(r), sn = std::sin(r);
        // With 90 degrees cs is about 0 and sn is 1, so (1, 0) goes to (0, -1), a clockwise turn.
        return {cs, -sn, sn, cs, 0, 0};
    }

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Leaves out tx and ty, because a direction or an offset between points doesn't change when
    // everything is moved.
    constexpr Vec2 applyToVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }

    /// The transform that applies `first`, then this one.
    constexpr AffineTransform after(const AffineTransform& first) const {
        // The order matters: translation(10, 0).after(scale(2, 2)) takes (1, 1) to (12, 2), while
        // scale(2, 2).after(translation(10, 0)) takes it to (22, 2).
        return {a * first.a + c * first.b, b * first.a + d * first.b,        a * first.c + c * first.d,
                b * first.c + d * first.d, a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
    }

    AffineTransform inverse() const {
        const float det = a * d - b * c;
        if (det == 0) return {0, 0, 0, 0, 0, 0};  // a zero scale maps everything to one point
        const float inv = 1.0f / det;
        // The linear part is the swapped matrix over the determinant, and the translation is the
        // old one sent back through it. A scale of 2 with tx = 10 inverts to a scale of 0.5 with
        // tx = -5, so 12 returns to 1.
        return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }

    /// The axis-aligned box around the transformed rectangle.
    Rect applyToRect(const Rect& r) const {
        // All four corners are needed, since a rotation or a negative scale can make any of them
        // the extreme one. A 2x1 rectangle at the origin turned by 90 degrees gives a box from (0,
        // -2), 1 wide and 2 high.
        const Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                           apply({r.maxX(), r.maxY()})};
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Vec2& q : p) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

/// Distances from the four edges of a rectangle (pixels or design units, as each use says).
struct EdgeInsets {
    float left = 0, right = 0, top = 0, bottom = 0;
    constexpr bool operator==(const EdgeInsets&) const = default;
};

}  // namespace stage
