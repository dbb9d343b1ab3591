// The help overlay's three diagrams, each a lane seen from the bowler with
// the ball, the finger and an arrow: place the ball sideways, swipe up to
// roll, slide sideways while it rolls to spin.
#include <cmath>

#include "content/gen/ui/UiPaint.h"
#include "platform/render/ImageData.h"

namespace gen::ui {

namespace {

// Each call of helpDiagram builds one square picture: it starts from a transparent canvas, paints
// the lane, then stacks the ball, arrow and finger for the chosen step. The helpers all draw into
// that one image through layer(), giving a colour and a coverage taken from a signed distance.
// Call order is therefore depth order, and a later shape covers an earlier one. Many positions are
// plain pixel numbers that fit a side of 256, so changing S alone would misplace them.
constexpr int S = 256;

Vec4 hexc(unsigned v, float a = 1.0f) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, a};
}

void lane(pf::ImageData& img) {
  // A lane narrowing toward the pins: gutters, boards and the pin triangle.
  auto laneD = [](Vec2 p, float grow) {
    // 0 at the bowler's end, 1 at the pins; halfway up, half is 66, so the boards span x 62 to
    // 194.
    const float t = p.y / S;
    const float half = glm::mix(92.0f, 40.0f, t) + grow;
    // The larger distance wins, which intersects the sloping sides with the ends at y = 6 and 246.
    // grow widens only the sides.
    return std::max(std::fabs(p.x - S * 0.5f) - half, std::max(-p.y + 6.0f, p.y - (S - 10.0f)));
  };
  layer(img, [&](Vec2 p, Vec4& c) {
    c = hexc(0x1B2433);
    return cover(laneD(p, 14.0f));
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    const float t = p.y / S;
    // Dividing by the half width at this height keeps u in -1..1 across the boards, so the stripes
    // converge with the lane.
    const float u = (p.x - S * 0.5f) / glm::mix(92.0f, 40.0f, t);
    const float board = 0.5f + 0.5f * std::sin(u * 20.0f * 3.14159f);
    c = glm::mix(hexc(0xE3B36E), hexc(0xD39A52), board * 0.5f);
    c = glm::mix(c, hexc(0xF6D9A4), std::clamp(1.0f - t * 1.4f, 0.0f, 1.0f) * 0.3f);
    return cover(laneD(p, 0.0f));
  });
  // Arrows on the boards.
  layer(img, [&](Vec2 p, Vec4& c) {
    c = hexc(0x7A4A1E, 0.8f);
    float d = 1e9f;
    for (int k = -2; k <= 2; ++k) {
      // The centre tip is at y = 118 and the outermost at 102, forming a V that points to the
      // pins.
      const Vec2 tip(S * 0.5f + 15.0f * static_cast<float>(k), 118.0f - static_cast<float>(std::abs(k)) * 8.0f);
      d = std::min(d, sdTriangle(p, tip + Vec2(-4.0f, -10.0f), tip + Vec2(4.0f, -10.0f), tip));
    }
    return cover(d);
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(1.0f);
    float d = 1e9f;
    // Each row holds its last pin's index and its y, so {3, 241} draws four pins, at x 108.5 to
    // 147.5.
    const float rows[4][2] = {{0, 214}, {1, 224}, {2, 233}, {3, 241}};
    for (auto& r : rows)
      for (int i = 0; i <= static_cast<int>(r[0]); ++i) {
        const float x = S * 0.5f + (static_cast<float>(i) - r[0] * 0.5f) * 13.0f;
        d = std::min(d, sdCircle(p, Vec2(x, r[1]), 4.2f));
      }
    return cover(d);
  });
}

void ball(pf::ImageData& img, Vec2 c, float r) {
  layer(img, [&](Vec2 p, Vec4& col) {
    col = Vec4(0.0f, 0.0f, 0.0f, 0.35f);
    // Drawn before the ball, which leaves only a crescent showing at the lower right.
    return cover(sdCircle(p, c + Vec2(3.0f, -4.0f), r));
  });
  layer(img, [&](Vec2 p, Vec4& col) {
    const float t = std::clamp(glm::length(p - (c + Vec2(-r * 0.35f, r * 0.35f))) / (r * 1.6f), 0.0f, 1.0f);
    col = glm::mix(hexc(0x6FA8FF), hexc(0x12307A), t);
    return cover(sdCircle(p, c, r));
  });
  layer(img, [&](Vec2 p, Vec4& col) {
    col = hexc(0x0A1638);
    float d = sdCircle(p, c + Vec2(-r * 0.25f, r * 0.3f), r * 0.13f);
    d = std::min(d, sdCircle(p, c + Vec2(r * 0.15f, r * 0.38f), r * 0.13f));
    d = std::min(d, sdCircle(p, c + Vec2(-r * 0.02f, r * 0.02f), r * 0.15f));
    return cover(d);
  });
}

// pts needs at least two points, and the points at a headed end must differ, because a zero-length
// direction cannot be normalized.
void arrow(pf::ImageData& img, const std::vector<Vec2>& pts, Vec4 col, float width, bool twoHeads) {
  auto body = [&](Vec2 p) {
    float d = 1e9f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, sdSegment(p, pts[i], pts[i + 1], width));
    return d;
  };
  auto head = [&](Vec2 p, Vec2 tip, Vec2 from) {
    const Vec2 dir = glm::normalize(tip - from), side(-dir.y, dir.x);
    const float L = width * 4.2f;
    // With width 5, L is 21: the head reaches 7.35 pixels past the end point and starts 13.65
    // behind it.
    return sdTriangle(p, tip + dir * (L * 0.35f), tip - dir * L * 0.65f + side * L * 0.6f, tip - dir * L * 0.65f - side * L * 0.6f);
  };
  auto shape = [&](Vec2 p) {
    float d = body(p);
    d = std::min(d, head(p, pts.back(), pts[pts.size() - 2]));
    if (twoHeads) d = std::min(d, head(p, pts.front(), pts[1]));
    return d;
  };
  layer(img, [&](Vec2 p, Vec4& c) {
    c = hexc(0x1A0C00, 0.9f);
    // Taking 3 from the joined distance grows the whole arrow into an outline, so no dark seams
    // appear between segments and head.
    return cover(shape(p) - 3.0f);
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    c = col;
    return cover(shape(p));
  });
}

void finger(pf::ImageData& img, Vec2 tip) {
  layer(img, [&](Vec2 p, Vec4& c) {
    c = hexc(0x1A0C00, 0.85f);
    const float d = std::min(sdSegment(p, tip, tip + Vec2(10.0f, -44.0f), 11.0f), sdBox(p, tip + Vec2(18.0f, -52.0f), Vec2(18.0f), 10.0f));
    return cover(d - 2.5f);
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    c = hexc(0xFFE2C6);
    // Must stay the same shape as in the outline layer above, or the border becomes uneven.
    const float d = std::min(sdSegment(p, tip, tip + Vec2(10.0f, -44.0f), 11.0f), sdBox(p, tip + Vec2(18.0f, -52.0f), Vec2(18.0f), 10.0f));
    return cover(d);
  });
  layer(img, [&](Vec2 p, Vec4& c) {
    c = Vec4(1.0f, 1.0f, 1.0f, 0.9f);
    return cover(std::fabs(sdCircle(p, tip, 17.0f)) - 2.0f);
  });
}

}  // namespace

pf::ImageData helpDiagram(int which) {
  pf::ImageData img = canvas(S, S);
  lane(img);
  const Vec4 yellow = hexc(0xFFC928);
  if (which == 0) {
    ball(img, Vec2(S * 0.5f, 40.0f), 20.0f);
    arrow(img, {Vec2(S * 0.5f - 70.0f, 40.0f), Vec2(S * 0.5f + 70.0f, 40.0f)}, yellow, 5.0f, true);
    finger(img, Vec2(S * 0.5f + 36.0f, 40.0f));
  } else if (which == 1) {
    ball(img, Vec2(S * 0.5f, 36.0f), 20.0f);
    arrow(img, {Vec2(S * 0.5f, 70.0f), Vec2(S * 0.5f, 190.0f)}, yellow, 6.0f, false);
    finger(img, Vec2(S * 0.5f + 2.0f, 100.0f));
  } else {
    std::vector<Vec2> curve;
    for (int i = 0; i <= 16; ++i) {
      const float t = static_cast<float>(i) / 16.0f;
      // x drifts right briefly, then the squared term hooks it left: 148 at the start, 142
      // halfway, 114 at the end.
      curve.push_back(Vec2(S * 0.5f + 20.0f - 44.0f * t * t + 10.0f * t, 50.0f + 150.0f * t));
    }
    arrow(img, curve, hexc(0x6CF0FF), 4.5f, false);
    ball(img, Vec2(S * 0.5f + 17.0f, 128.0f), 15.0f);
    arrow(img, {Vec2(S * 0.5f + 40.0f, 40.0f), Vec2(S * 0.5f - 50.0f, 40.0f)}, yellow, 5.0f, false);
    finger(img, Vec2(S * 0.5f + 40.0f, 40.0f));
  }
  return img;
}

}  // namespace gen::ui
