// The page's functions as a build tool run under node sees them: its files
// go straight to the disk (no browser store to copy them to), and it has no
// keyboard to raise.
mergeInto(LibraryManager.library, {
  pindrift_web_persist: function() {},
  pindrift_web_keyboard: function(show) {},
});
