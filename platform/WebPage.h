#pragma once
// The page around the web build (web/shell.html, web/library.js): its size,
// address and settings, the save folder kept in IndexedDB, and the hidden
// text field that brings up a phone's keyboard. Web build only.
// Engine interface: game code may include this header.
#include <string>
#include <vector>

namespace pf::web {

/// Where the save and preference files live; web/pre.js mounts it on IndexedDB.
inline constexpr const char* DATA_DIR = "/pindrift-data";

/// The canvas's size in CSS pixels (the window's size before the pixel ratio).
int cssWidth();
int cssHeight();
/// The page's origin ("https://host:port"), where its score server answers.
std::string origin();
/// A value the build wrote into the page's settings (empty when none).
std::string setting(const char* name);
/// Shows a message over the page in place of the game.
void fail(const std::string& message);
/// Copies the save folder to IndexedDB (after every completed write); calls
/// that come while a copy runs are folded into one more copy after it.
void persistFiles();
/// Focuses (or blurs) the hidden text field, so a phone's keyboard rises.
void showKeyboard(bool show);

/// What the page heard since the last frame, oldest first: the canvas's
/// touches with the browser's own time of each (a frame on a slow machine
/// can hold a whole swipe, and the page hears it only after that frame), and
/// the hidden text field's typing, kept in one order with the touches so text
/// typed right after the tap that focused a field follows it.
struct PageEvent {
  enum class Kind { Down, Move, Up, Text, Backspace, Return, Back };
  Kind kind = Kind::Move;
  int finger = 0;
  float x = 0, y = 0;  ///< touches: fraction of the canvas from its top-left corner
  double stampMs = 0;  ///< on the clock of nowMs()
  std::string text;
};
/// Takes the canvas's touches from SDL (which stamps them when the page runs
/// its handler, up to two frames late, and hears only the last of a finger's
/// moves that a busy page merged) to the page's own listeners.
void listenForTouches();
/// The page's events since the last call, oldest first.
std::vector<PageEvent> takeEvents();
/// The page's clock (milliseconds), the one event stamps are on.
double nowMs();
/// Whether a tap that went down at one point of the canvas and lifted at
/// another (fractions from the top-left corner) focuses a text field. Set by
/// the program: such a tap focuses the hidden text field inside the page's
/// touch handler, since some phones raise their keyboard only from there.
using TapFocuses = bool (*)(float x0, float y0, float x1, float y1);
void setTapFocuses(TapFocuses f);
/// Whether a touch since the last call focused the hidden text field itself
/// (the game hears that touch in the coming frame).
bool takeTouchFocus();
/// Makes the browser's Back the game's back key and has the page tell the
/// program when it is hidden or shown (pindrift_web_visibility).
void listenToPage();
/// Whether the browser's Back may leave the page: true while the game rests
/// where its back key does nothing; false puts the page's own entry back.
void setBackLeavesPage(bool leaves);
/// From now on the save folder is never copied to the browser's store
/// again (another tab owns it) and the page's sound is suspended.
void stopWriting();
/// Called after each frame; the first one takes the loading screen away.
void frameDone();

}  // namespace pf::web
