#pragma once
// A small world for unit tests: an engine holding one scene built from the
// given JSON list of root nodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Registry.h"

inline std::unique_ptr<pf::Engine> openScene(const std::string& nodes, int w = 540, int h = 960) {
  pf::registerPlatformComponents();
  pf::EngineOptions o;
  o.screenWidth = w;
  o.screenHeight = h;
  auto e = std::make_unique<pf::Engine>(o);
  std::string err;
  auto s = e->parseScene("t", "{\"nodes\": " + nodes + "}", err);
  EXPECT_TRUE(s) << err;
  if (s) e->addScene(std::move(s), pf::LoadMode::Single);
  return e;
}
