#pragma once
// This edition's resources: the sixteen ball textures, the music tracks and
// the completion tune, named by the scene.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/FieldReader.h"

class resourcesPindrift : public pf::ComponentT<resourcesPindrift> {
 public:
  const char* typeName() const override { return "resourcesPindrift"; }
  std::vector<std::string> ballsTextures;
  std::vector<std::string> musicsArray;
  std::string gameCompleteMusic;
  void fields(pf::FieldVisitor& v) override {
    v("ballsTextures", ballsTextures);
    v("musicsArray", musicsArray);
    v("gameCompleteMusic", gameCompleteMusic);
  }
  void load(pf::FieldReader& r) override {
    fields(r);
    if (ballsTextures.size() != 16) r.error("ballsTextures must name 16 textures");
  }
};
