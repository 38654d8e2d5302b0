/*
 * Works out, in physical pixels, how large a window may be on a monitor's work area and where it
 * goes. The limits come first, then the inner size, then the centred position and the minimum.
 * Sizes are handled in unsigned 64-bit with subtraction stopping at 0, so tiny work areas cannot
 * wrap and huge ones cannot overflow.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "orvane_window_fit/window_fit.h"

namespace orvane::window_fit {
namespace {

uint64_t sub0(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

// Nearest integer, halves away from zero, clamped to 32 bits.
uint64_t round_px(double v) {
  double r = std::round(v);
  // The negated test also turns NaN into 0, since NaN compares false.
  if (!(r > 0)) return 0;
  return r >= 4294967295.0 ? 4294967295ULL : static_cast<uint64_t>(r);
}

uint32_t to_u32(uint64_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(v, 0xffffffffULL));
}

}  // namespace

bool same_key(const MonitorKey& a, const MonitorKey& b) {
  // Comparing bits lets a NaN scale equal itself, so it does not look like a new monitor every
  // time.
  return a.work_area == b.work_area &&
         std::memcmp(&a.scale_factor, &b.scale_factor, sizeof(double)) == 0;
}

FitResult fit_geometry(const Rect& work, PhysicalSize wanted_inner, PhysicalSize wanted_outer,
                       double s) {
  if (!std::isfinite(s) || !(s > 0)) s = 1.0;
  const uint64_t m = round_px(kMarginLogical * s);
  const uint64_t W = work.size.width, H = work.size.height;
  const uint64_t w = wanted_inner.width, h = wanted_inner.height;
  const uint64_t dw = sub0(wanted_outer.width, w), dh = sub0(wanted_outer.height, h);

  // Limit for the outer size: a height of 875 gives 7875 / 10 = 787, unless the two margins leave
  // less.
  const uint64_t LW = std::min(9 * W / 10, sub0(W, 2 * m));
  const uint64_t LH = std::min(9 * H / 10, sub0(H, 2 * m));
  const uint64_t AW = std::max<uint64_t>(sub0(LW, dw), 1);
  const uint64_t AH = std::max<uint64_t>(sub0(LH, dh), 1);
  const uint64_t IW = std::max<uint64_t>(std::min(AW, w), 1);
  const uint64_t IH = std::max<uint64_t>(std::min(AH, h), 1);

  const uint64_t OW = IW + dw, OH = IH + dh;
  // Centred on the work area; the subtraction stops at 0 like every other.
  auto centre = [](int32_t origin, uint64_t area, uint64_t outer) {
    int64_t x = int64_t(origin) + int64_t(sub0(area, outer) / 2);
    return static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
  };

  FitResult r;
  r.inner = {to_u32(IW), to_u32(IH)};
  r.position = {centre(work.position.x, W, OW), centre(work.position.y, H, OH)};
  // Capped by the chosen size, so the minimum never exceeds it.
  r.min_inner = {to_u32(std::min(IW, round_px(kMinWidthLogical * s))),
                 to_u32(std::min(IH, round_px(kMinHeightLogical * s)))};
  return r;
}

}  // namespace orvane::window_fit
