// Points, sizes and rectangles in global screen points (origin top left, y downwards),
// with the containment rules of the platform's rectangle functions.
#pragma once

#include <algorithm>
#include <cmath>

namespace kemu::platform {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const Rect&) const = default;

  double minX() const { return std::min(x, x + width); }
  double minY() const { return std::min(y, y + height); }
  double maxX() const { return std::max(x, x + width); }
  double maxY() const { return std::max(y, y + height); }
  double area() const { return width * height; }
  bool isEmpty() const { return !(width > 0) || !(height > 0); }

  // Left and top edges are inside, right and bottom edges outside.
  bool contains(Point p) const {
    return minX() <= p.x && p.x < maxX() && minY() <= p.y && p.y < maxY();
  }
  bool intersects(const Rect& o) const {
    return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() &&
           minY() < o.maxY() && o.minY() < maxY();
  }
  // The overlap of two rectangles; an empty rectangle when they do not overlap.
  Rect intersection(const Rect& o) const {
    if (!intersects(o)) return Rect{};
    double x0 = std::max(minX(), o.minX());
    double y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX());
    double y1 = std::min(maxY(), o.maxY());
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }
};

}  // namespace kemu::platform
