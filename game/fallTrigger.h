#pragma once
// A volume that holds standing pins: a pin leaving it counts as down.
#include "platform/Component.h"

class mainScript;

class fallTrigger : public pf::ComponentT<fallTrigger> {
 public:
  const char* typeName() const override { return "fallTrigger"; }
  mainScript* mainScriptScript = nullptr;
  void start() override;
  void onTriggerExit(pf::Collider& other) override;
};
