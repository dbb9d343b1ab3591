#pragma once
// The page around the web build (web/shell.html, web/library.js): its size,
// address and settings, the save folder kept in IndexedDB, and the hidden
// text field that brings up a phone's keyboard. Web build only.
// Engine interface: game code may include this header.
#include <string>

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
/// Called after each frame; the first one takes the loading screen away.
void frameDone();

}  // namespace pf::web
