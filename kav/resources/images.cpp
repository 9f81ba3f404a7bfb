// The program's icons and the Status page's ping dots, drawn here as ARGB pixels: a shape is a
// colour function over the picture's area, sampled 4 × 4 times per pixel for smooth edges.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "kav/resources/kav_resources.h"

namespace kav {
namespace {

namespace ui = zep::ui;

// A straight (not premultiplied) colour with alpha, channels 0..1.
struct Colour {
  double a = 0, r = 0, g = 0, b = 0;
};

Colour argb(uint32_t v, double alpha = 1.0) {
  return {alpha * ((v >> 24) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0,
          (v & 0xFF) / 255.0};
}

// Colour of a point (x, y) of the unit square, y growing downwards.
using Shape = std::function<Colour(double x, double y)>;

// Renders `shape` into a `size` × `size` image with id `id`.
ui::ImageResource render(int id, int size, const Shape& shape) {
  constexpr int kSamples = 4;
  ui::ImageResource image;
  image.id = id;
  image.width = image.height = size;
  image.pixels.reserve(static_cast<size_t>(size) * size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double a = 0, r = 0, g = 0, b = 0;  // premultiplied sums
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c =
              shape((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
          a += c.a, r += c.r * c.a, g += c.g * c.a, b += c.b * c.a;
        }
      }
      auto channel = [](double v) {
        return static_cast<uint32_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
      };
      const double n = kSamples * kSamples;
      const uint32_t alpha = channel(a / n);
      uint32_t pixel = alpha << 24;
      if (a > 0) pixel |= channel(r / a) << 16 | channel(g / a) << 8 | channel(b / a);
      image.pixels.push_back(pixel);
    }
  }
  return image;
}

// The program's icon: white radio waves rising from a dot, on a blue rounded square. `arcs` is
// how many waves fit the size.
Shape waveIcon(int arcs) {
  return [arcs](double x, double y) {
    const Colour blue = argb(0xFF1E5AA8), white = argb(0xFFFFFFFF);
    // Rounded square inset by 0.03 with corner radius 0.2.
    const double inset = 0.03, radius = 0.2;
    const double qx = std::max(std::abs(x - 0.5) - (0.5 - inset - radius), 0.0);
    const double qy = std::max(std::abs(y - 0.5) - (0.5 - inset - radius), 0.0);
    if (std::hypot(qx, qy) > radius) return Colour{};
    const double ox = 0.5, oy = 0.8;  // where the waves start
    const double dx = x - ox, dy = oy - y, d = std::hypot(dx, dy);
    if (d <= 0.1) return white;
    const double thickness = arcs > 2 ? 0.085 : 0.12;
    const double step = arcs > 2 ? 0.16 : 0.22;
    if (dy > 0 && std::abs(dx) <= dy) {  // within 45 degrees of straight up
      for (int k = 1; k <= arcs; ++k)
        if (std::abs(d - (0.06 + step * k)) <= thickness / 2) return white;
    }
    return blue;
  };
}

// A ping dot: the newest result a full disc with a dark rim, the previous one a small pale disc.
Shape pingDot(uint32_t colour, bool newest) {
  return [colour, newest](double x, double y) {
    const double d = std::hypot(x - 0.5, y - 0.5);
    if (!newest) return d <= 0.3 ? argb(colour, 0.55) : Colour{};
    if (d > 0.45) return Colour{};
    const Colour fill = argb(colour);
    return d > 0.36 ? Colour{1, fill.r * 0.6, fill.g * 0.6, fill.b * 0.6} : fill;
  };
}

}  // namespace

// Adds icon 128 (16 × 16, the sheet's small icon), its 32 × 32 form 150, and the ping dots
// 172-177 (12 × 12): 172/175 a failed echo, 173/176 a good one, 174/177 the end of a test;
// 172-174 mark the previous result, 175-177 the newest.
void addImages(ui::ResourceModule& m) {
  auto add = [&m](ui::ImageResource image) { m.images.emplace(image.id, std::move(image)); };
  add(render(128, 16, waveIcon(2)));
  add(render(150, 32, waveIcon(3)));
  constexpr uint32_t kFail = 0xFFE0282A, kGood = 0xFF22B03C, kEnded = 0xFF8C8C8C;
  int id = 172;
  for (bool newest : {false, true})
    for (uint32_t colour : {kFail, kGood, kEnded}) add(render(id++, 12, pingDot(colour, newest)));
}

}  // namespace kav
