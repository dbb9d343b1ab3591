#pragma once
// Glyph metrics from FreeType for measuring and wrapping text; the drawer uses
// the same faces. DejaVu Sans ships with the game's dependencies.
// Engine interface: a UI component or type game code may include.
#include <string>
#include <string_view>
#include <vector>

namespace pf {

class Text;

class Font {
 public:
  /// The shared regular or bold face (loaded once); null if no font file.
  /// Main thread only: FreeType faces are not shared between threads.
  static Font* get(bool bold);
  /// The font file of the regular or bold face (art generators that run on
  /// worker threads open faces of their own from it).
  static const char* filePath(bool bold);
  /// Advance width in pixels of a UTF-8 run at a pixel size.
  float width(std::string_view utf8, int pixelSize);
  /// Distance between baselines at a pixel size.
  float lineHeight(int pixelSize) const;
  /// Splits text into lines no wider than maxWidth (breaking at spaces, or
  /// inside a word longer than a line); explicit line feeds always break.
  std::vector<std::string> wrap(std::string_view utf8, int pixelSize, float maxWidth);
  ~Font();
  /// The FreeType face (FT_Face) the drawer rasterises glyphs from.
  void* face() const { return face_; }

 private:
  explicit Font(void* face) : face_(face) {}
  void* face_;
};

/// Height a label needs to show its text at a width (canvas units).
float textPreferredHeight(const Text& t, float width);
/// Width of the label's longest line without wrapping (canvas units).
float textPreferredWidth(const Text& t);

}  // namespace pf
