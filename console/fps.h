#pragma once
// Frame-rate counter: the mean rate over the last half second, shown in the
// text label on its own node.
#include <string>

#include "platform/Component.h"
#include "platform/FieldReader.h"

namespace pf {
class Text;
}

class fps : public pf::ComponentT<fps> {
 public:
  const char* typeName() const override { return "fps"; }
  float updateInterval = 0.5f;
  float accum = 0;
  float frames = 0;
  float timeleft = 0;
  pf::Text* textComp = nullptr;
  static std::string prefixForDebug;
  void onEnable() override;
  void update() override;
  void load(pf::FieldReader& r) override { r.field("updateInterval", updateInterval); }
};
