#include "platform/Math.h"

namespace pf {

Vec3 toEulerDeg(const Quat& qIn) {
  // Inverse of R = Ry * Rx * Rz.
  const Quat q = glm::normalize(qIn);
  const glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; R = Ry Rx Rz gives row 1 col 2 = -sin(x).
  const float sx = -m[2][1];
  float x, y, z;
  if (std::fabs(sx) < 0.99999f) {
    x = std::asin(std::clamp(sx, -1.0f, 1.0f));
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  auto wrap = [](float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 359.9995f) d = 0.0f;
    return d;
  };
  return {wrap(glm::degrees(x)), wrap(glm::degrees(y)), wrap(glm::degrees(z))};
}

}  // namespace pf
