// The music: three loops of a minute and more in the lounge-funk, disco and
// lo-fi colours of a bowling alley at night, the completion tune and the
// completion chime. Each track is an AABA (or ABA) form of eight-bar phrases
// with a drum fill into every phrase, so the loop point is just another
// phrase boundary.
#include <algorithm>

#include "content/audio/Generators.h"
#include "content/audio/Music.h"

namespace snd {

namespace {

// Keeps the order of the names; the sections index the result by bar, so they must pass one name
// for each bar.
std::vector<Chord> chords(std::initializer_list<const char*> names) {
  std::vector<Chord> out;
  for (const char* n : names) out.push_back(chord(n));
  return out;
}

// gain scales the velocity of each note, so it goes through note() as touch rather than as a
// separate mix level.
void playMelody(Song& song, const std::vector<MelodyNote>& mel, Inst inst, float gain, float pan, float send) {
  for (const MelodyNote& n : mel)
    song.note(inst, n.beat, n.beats, static_cast<float>(n.pitch), n.vel * gain, pan, send);
}

// A snare run over the last two beats of a bar, into the next phrase.
void fill(Song& s, double barBeat, Inst snare, float vel) {
  // Eight sixteenths from beat 2 to beat 3.75 of the bar, rising from 0.45 to 0.94 of vel: for
  // 0.8, from 0.36 to about 0.75.
  for (int k = 0; k < 8; ++k)
    s.note(snare, barBeat + 2.0 + 0.25 * k, 0.25, 0, vel * (0.45f + 0.07f * static_cast<float>(k)), 0.1f, 0.15f);
}

// Pitch classes with 0 = C, listed upwards from the key note: F is 5, B-flat is 10.
const std::vector<int> F_MAJOR = {5, 7, 9, 10, 0, 2, 4};
const std::vector<int> A_MINOR = {9, 11, 0, 2, 4, 5, 7};
const std::vector<int> D_MAJOR = {2, 4, 6, 7, 9, 11, 1};

// The tempos and forms are shared by the length functions and the renderers, so a change here
// reaches both.
constexpr float LANE_BPM = 108.0f, FEVER_BPM = 118.0f, LOUNGE_BPM = 88.0f, TUNE_BPM = 112.0f;
// Each letter stands for eight bars, so AABA is 32 bars and ABA 24. A repeated letter reuses the
// same rendered section, melody included.
const char* const LANE_FORM = "AABA";
const char* const FEVER_FORM = "AABA";
const char* const LOUNGE_FORM = "ABA";

// Lounge funk in F: electric piano stabs, a syncopated bass, a square lead;
// the bridge trades the lead for vibes over a pad.
void laneLights(Song& s, char section) {
  // Any letter other than B is written as the main section.
  const bool bridge = section == 'B';
  // Both lists must hold eight chords, one a bar, as the loop and the melody index them by bar.
  const auto ch = bridge ? chords({"Bb:maj7", "C:6", "A:m7", "D:m7", "G:m7", "A:m7", "Bb:maj7", "C:7sus4"})
                         : chords({"F:maj9", "A:m7", "Bb:maj7", "C:7sus4", "F:maj9", "D:m9", "G:m7", "C:9"});
  // The chord after this section's last bar (the next section starts on it).
  const Chord after = chord(bridge ? "F:maj9" : "Bb:maj7");
  for (int bar = 0; bar < 8; ++bar) {
    // Beats count from the start of the section, four to a bar: bar 3 starts at beat 12.
    const double b0 = bar * 4.0;
    const Chord& c = ch[static_cast<size_t>(bar)];
    // There is no ninth chord to read, so the last bar leads towards after instead.
    const Chord& next = bar < 7 ? ch[static_cast<size_t>(bar + 1)] : after;
    const bool phraseEnd = bar == 7;
    for (double k : {0.0, 1.5, 2.5}) s.note(Inst::Kick, b0 + k, 0.5, 0, k == 0.0 ? 0.95f : 0.75f);
    // A pickup into the next bar, left out of the last bar, where the fill already has a hit on
    // 3.75.
    if (bar % 2 == 1 && !phraseEnd) s.note(Inst::Kick, b0 + 3.75, 0.25, 0, 0.55f);
    s.note(Inst::Snare, b0 + 1, 0.5, 0, 0.8f, 0.1f, 0.2f);
    // The last bar leaves this backbeat to the fill, which also strikes on beat 3.
    if (!phraseEnd) s.note(Inst::Snare, b0 + 3, 0.5, 0, 0.8f, 0.1f, 0.2f);
    s.note(Inst::Snare, b0 + 2.75, 0.25, 0, 0.18f, 0.1f, 0.1f);
    // Eighths, stronger on the beat than off it. Outside the bridge, the last one of every odd bar
    // is an open hat in place of the closed one, never both.
    for (int k = 0; k < 8; ++k) {
      if (bridge) s.note(Inst::Shaker, b0 + 0.5 * k, 0.5, 0, k % 2 ? 0.55f : 0.8f, 0.35f, 0.05f);
      else if (k == 7 && bar % 2 == 1) s.note(Inst::HatOpen, b0 + 3.5, 0.5, 0, 0.6f, 0.35f, 0.1f);
      else s.note(Inst::HatClosed, b0 + 0.5 * k, 0.5, 0, k % 2 ? 0.45f : 0.75f, 0.35f, 0.05f);
    }
    if (phraseEnd) fill(s, b0, Inst::Snare, 0.8f);
    if (bar == 0) s.note(Inst::Crash, b0, 2.0, 0, 0.45f, -0.4f, 0.3f);
    // Bass: root, a ghost, fifth, octave, and a step into the next chord.
    const int r = rootIn(c, 34), nr = rootIn(next, 34);
    s.note(Inst::Bass, b0, 0.7, static_cast<float>(r), 0.95f);
    s.note(Inst::Bass, b0 + 0.75, 0.2, static_cast<float>(r), 0.4f);
    s.note(Inst::Bass, b0 + 1.5, 0.45, static_cast<float>(r + 7), 0.75f);
    s.note(Inst::Bass, b0 + 2.0, 0.45, static_cast<float>(r + 12), 0.7f);
    s.note(Inst::Bass, b0 + 2.5, 0.7, static_cast<float>(r), 0.85f);
    // A semitone below the next root: from F (41) to A (45) it plays 44. When the root does not
    // change there is nothing to lead into, so the fifth is played.
    s.note(Inst::Bass, b0 + 3.5, 0.45, static_cast<float>(nr == r ? r + 7 : nr - 1), 0.7f);
    const auto v = voicing(c, 55);
    if (bridge) {
      s.chordNotes(Inst::EPiano, b0, 2.4, v, 0.55f, 0.5f, 0.3f);
      s.chordNotes(Inst::EPiano, b0 + 2.5, 1.3, v, 0.45f, 0.5f, 0.3f);
      // Voiced from 60 instead of 55, so the pad sits a little above the piano's chord.
      s.chordNotes(Inst::Pad, b0, 4.0, voicing(c, 60), 0.7f, 0.8f, 0.45f);
    } else {
      // Pairs of start and length in beats, the first row for even bars and the second for odd
      // ones, which gives a two-bar pattern.
      static const double hits[2][4][2] = {{{0, .45}, {1.5, .3}, {2.5, .45}, {3.25, .2}},
                                           {{.5, .4}, {1.75, .25}, {2.5, .7}, {3.5, .3}}};
      for (const auto& h : hits[bar % 2]) s.chordNotes(Inst::EPiano, b0 + h[0], h[1], v, 0.62f, 0.5f, 0.25f);
    }
  }
  // The style is scale, lowest and highest pitch, then busyness. The bridge's tune is lower and
  // sparser (62 to 81, 0.3) than the main one (65 to 84, 0.45). Notes are drawn from the song's
  // own generator, so the seed decides the tune.
  if (bridge) playMelody(s, writeMelody(ch, 8, {F_MAJOR, 62, 81, 0.3f}, s.rng()), Inst::Vibes, 0.95f, 0.2f, 0.4f);
  else playMelody(s, writeMelody(ch, 8, {F_MAJOR, 65, 84, 0.45f}, s.rng()), Inst::Lead, 0.9f, -0.15f, 0.3f);
}

// Disco in A minor: four on the floor, octave bass, piano and brass stabs,
// vibes on top; the bridge adds a pad and hands the tune to the lead.
void strikeFever(Song& s, char section) {
  const bool bridge = section == 'B';
  const auto ch = bridge ? chords({"F:maj7", "G:6", "E:m7", "A:m7", "D:m9", "G:6", "C:maj7", "E:7sus4"})
                         : chords({"A:m9", "D:9", "A:m9", "D:9", "F:maj7", "E:m7", "D:m7", "E:7sus4"});
  const Chord after = chord(bridge ? "A:m9" : "F:maj7");
  for (int bar = 0; bar < 8; ++bar) {
    const double b0 = bar * 4.0;
    const Chord& c = ch[static_cast<size_t>(bar)];
    const bool phraseEnd = bar == 7;
    for (int k = 0; k < 4; ++k) s.note(Inst::Kick, b0 + k, 0.5, 0, k == 0 ? 0.95f : 0.85f);
    s.note(Inst::Clap, b0 + 1, 0.5, 0, 0.8f, -0.05f, 0.3f);
    // Dropped in the last bar to make room for the snare fill.
    if (!phraseEnd) s.note(Inst::Clap, b0 + 3, 0.5, 0, 0.8f, -0.05f, 0.3f);
    for (int k = 0; k < 4; ++k) s.note(Inst::HatOpen, b0 + k + 0.5, 0.5, 0, 0.55f, 0.3f, 0.1f);
    // Sixteenths without k = 2, 6, 10 and 14, which fall on the half beats where the open hat
    // above already sounds; that leaves twelve closed hits a bar.
    for (int k = 0; k < 16; ++k)
      if (k % 4 != 2) s.note(Inst::HatClosed, b0 + 0.25 * k, 0.25, 0, k % 2 ? 0.3f : 0.45f, 0.4f, 0.03f);
    if (phraseEnd) fill(s, b0, Inst::Snare, 0.75f);
    if (bar == 0) s.note(Inst::Crash, b0, 2.0, 0, 0.5f, 0.4f, 0.3f);
    // Octave bass in eighths, a sixteenth pickup into beat three.
    const int r = rootIn(c, 33);
    for (int k = 0; k < 8; ++k)
      s.note(Inst::Bass, b0 + 0.5 * k, 0.4, static_cast<float>(k % 2 ? r + 12 : r), k % 2 ? 0.7f : 0.9f);
    if (bar % 2 == 0) s.note(Inst::Bass, b0 + 2.75, 0.2, static_cast<float>(r + 10), 0.55f);
    const auto v = voicing(c, 57);
    if (bridge) {
      s.chordNotes(Inst::Pad, b0, 4.0, voicing(c, 62), 0.75f, 0.8f, 0.5f);
      s.chordNotes(Inst::Brass, b0 + 1.5, 0.35, v, 0.7f, 0.4f, 0.25f);
      s.chordNotes(Inst::Brass, b0 + 3.5, 0.35, v, 0.6f, 0.4f, 0.25f);
    } else {
      for (double k : {0.5, 1.25, 2.5, 3.0}) s.chordNotes(Inst::EPiano, b0 + k, 0.3, v, 0.55f, 0.6f, 0.2f);
      // In bars 3 and 7 the brass plays the coming bar's chord half a beat early: bar 3 already
      // sounds the F:maj7 of bar 4, and bar 7 takes after.
      if (bar % 4 == 3)
        s.chordNotes(Inst::Brass, b0 + 3.5, 0.5, voicing(bar < 7 ? ch[static_cast<size_t>(bar + 1)] : after, 57), 0.75f,
                     0.4f, 0.3f);
    }
  }
  // Lead and vibes swap roles compared with laneLights: here the vibes carry the main section,
  // with the busiest melody of the three tracks (0.6).
  if (bridge) playMelody(s, writeMelody(ch, 8, {A_MINOR, 64, 81, 0.4f}, s.rng()), Inst::Lead, 0.85f, -0.2f, 0.35f);
  else playMelody(s, writeMelody(ch, 8, {A_MINOR, 64, 84, 0.6f}, s.rng()), Inst::Vibes, 1.0f, 0.2f, 0.35f);
}

// Lo-fi lounge in D: swung brushes, held keys, marimba; vibes and a pad in
// the bridge.
void pitLounge(Song& s, char section) {
  const bool bridge = section == 'B';
  const auto ch = bridge ? chords({"G:maj7", "G:m6", "F#:m7", "B:m7", "E:m9", "A:13", "D:maj7", "A:7sus4"})
                         : chords({"D:maj9", "B:m9", "E:m9", "A:13", "D:maj9", "F#:m7", "G:maj7", "A:7sus4"});
  const Chord after = chord(bridge ? "D:maj9" : "G:maj7");
  for (int bar = 0; bar < 8; ++bar) {
    const double b0 = bar * 4.0;
    const Chord& c = ch[static_cast<size_t>(bar)];
    const Chord& next = bar < 7 ? ch[static_cast<size_t>(bar + 1)] : after;
    const bool phraseEnd = bar == 7;
    s.note(Inst::Kick, b0, 0.5, 0, 0.85f);
    s.note(Inst::Kick, b0 + 2.5, 0.5, 0, 0.7f);
    if (bar % 2 == 1) s.note(Inst::Kick, b0 + 1.5, 0.5, 0, 0.5f);
    s.note(Inst::Brush, b0 + 1, 0.5, 0, 0.8f, 0.15f, 0.25f);
    // Unlike the other two tracks, the backbeat stays in the last bar, a little louder, with the
    // fill around it.
    s.note(Inst::Brush, b0 + 3, 0.5, 0, phraseEnd ? 0.95f : 0.8f, 0.15f, 0.25f);
    for (int k = 0; k < 8; ++k) s.note(Inst::HatClosed, b0 + 0.5 * k, 0.5, 0, k % 2 ? 0.35f : 0.55f, 0.4f, 0.05f);
    // The accents are the reverse of the hat's: the shaker is stronger off the beat, the hat on
    // it, and they are panned to opposite sides.
    for (int k = 0; k < 8; ++k) s.note(Inst::Shaker, b0 + 0.5 * k, 0.5, 0, k % 2 ? 0.5f : 0.3f, -0.4f, 0.05f);
    if (phraseEnd) fill(s, b0, Inst::Brush, 0.6f);
    const int r = rootIn(c, 36), nr = rootIn(next, 36);
    s.note(Inst::Bass, b0, 1.4, static_cast<float>(r), 0.9f);
    s.note(Inst::Bass, b0 + 1.5, 0.45, static_cast<float>(r + 7), 0.7f);
    s.note(Inst::Bass, b0 + 2.0, 1.0, static_cast<float>(r + 12), 0.75f);
    s.note(Inst::Bass, b0 + 3.0, 0.45, static_cast<float>(r + 7), 0.65f);
    // Steps in from the current root's side: D (38) to B (47) plays 46, while B (47) to E (40)
    // plays 41. A repeated root gets its fourth instead.
    s.note(Inst::Bass, b0 + 3.5, 0.45, static_cast<float>(nr == r ? r + 5 : nr + (nr > r ? -1 : 1)), 0.6f);
    const auto v = voicing(c, 54);
    s.chordNotes(Inst::EPiano, b0, 2.3, v, 0.5f, 0.6f, 0.35f);
    // The same voicing again, softer, starting 0.2 beats after the first one ends.
    s.chordNotes(Inst::EPiano, b0 + 2.5, 1.4, v, 0.38f, 0.6f, 0.35f);
    if (bridge) s.chordNotes(Inst::Pad, b0, 4.0, voicing(c, 62), 0.6f, 0.8f, 0.5f);
  }
  if (bridge) playMelody(s, writeMelody(ch, 8, {D_MAJOR, 62, 83, 0.25f}, s.rng()), Inst::Vibes, 0.9f, -0.15f, 0.45f);
  else playMelody(s, writeMelody(ch, 8, {D_MAJOR, 66, 86, 0.35f}, s.rng()), Inst::Marimba, 1.0f, 0.15f, 0.35f);
}

}  // namespace

// Length of one pass of the loop: 128 beats at 108 BPM is about 71.1 s, 128 at 118 about 65.1 s
// and 96 at 88 about 65.5 s. Any number other than 0 or 1 means the lounge track.
double musicTrackSeconds(int track) {
  switch (track) {
    case 0: return formSeconds(LANE_BPM, LANE_FORM);
    case 1: return formSeconds(FEVER_BPM, FEVER_FORM);
    default: return formSeconds(LOUNGE_BPM, LOUNGE_FORM);
  }
}

// The arguments after the form are seed, writer, swing of eighths, swing of sixteenths, room
// (size, damp, wet) and peak in dB. musicTrackSource and musicTrackPlan repeat them, so a change
// has to be made in all three or the same track will sound different depending on how it is built.
std::vector<float> musicTrack(int rate, int track) {
  switch (track) {
    case 0: return renderForm(rate, LANE_BPM, LANE_FORM, 7001, laneLights, 0.0f, 0.05f, {0.6f, 0.5f, 0.35f}, -4.5f);
    case 1: return renderForm(rate, FEVER_BPM, FEVER_FORM, 7002, strikeFever, 0.0f, 0.0f, {0.55f, 0.45f, 0.3f}, -4.5f);
    default:
      // Off-beat eighths come 0.14 of a beat late, about 95 ms at 88 BPM. The section writers give
      // straight positions and leave the swing to the song.
      return renderForm(rate, LOUNGE_BPM, LOUNGE_FORM, 7003, pitLounge, 0.14f, 0.0f, {0.65f, 0.55f, 0.4f}, -5.0f);
  }
}

std::unique_ptr<pf::audio::SampleSource> musicTrackSource(int rate, int track) {
  switch (track) {
    case 0: return formSource(rate, LANE_BPM, LANE_FORM, 7001, laneLights, 0.0f, 0.05f, {0.6f, 0.5f, 0.35f}, -4.5f);
    case 1: return formSource(rate, FEVER_BPM, FEVER_FORM, 7002, strikeFever, 0.0f, 0.0f, {0.55f, 0.45f, 0.3f}, -4.5f);
    default:
      return formSource(rate, LOUNGE_BPM, LOUNGE_FORM, 7003, pitLounge, 0.14f, 0.0f, {0.65f, 0.55f, 0.4f}, -5.0f);
  }
}

pf::audio::ClipPlan musicTrackPlan(int rate, int track) {
  switch (track) {
    case 0: return formPlan(rate, LANE_BPM, LANE_FORM, 7001, laneLights, 0.0f, 0.05f, {0.6f, 0.5f, 0.35f}, -4.5f);
    case 1: return formPlan(rate, FEVER_BPM, FEVER_FORM, 7002, strikeFever, 0.0f, 0.0f, {0.55f, 0.45f, 0.3f}, -4.5f);
    default: return formPlan(rate, LOUNGE_BPM, LOUNGE_FORM, 7003, pitLounge, 0.14f, 0.0f, {0.65f, 0.55f, 0.4f}, -5.0f);
  }
}

// Four bars of four beats, about 8.6 s, plus 2.5 s of ringing. The bar count and the 2.5 must
// match those given to Song in writeTune.
double gameCompleteTuneSeconds() { return 4 * 4 * 60.0 / TUNE_BPM + 2.5; }

namespace {

// A short fanfare: up the F chord, through B-flat and C, home to a held F.
std::shared_ptr<Song> writeTune(int rate) {
  // Does not loop, so the extra 2.5 s give the held last chord and its reverb time to fade.
  auto song = std::make_shared<Song>(rate, TUNE_BPM, 4, false, 7100, 2.5);
  Song& s = *song;
  struct N {
    double beat, beats;
    int pitch;
  };
  // Start beat, length in beats and MIDI pitch. Each note starts where the one before ends, and
  // the last fills bar 3, from beat 12 to 16.
  static const N lead[] = {{0, .5, 72},   {.5, .5, 77}, {1, .5, 81},    {1.5, 1.5, 84}, {3, .5, 81},
                           {3.5, .5, 84}, {4, 1, 86},   {5, .5, 84},    {5.5, .5, 82},  {6, 1, 81},
                           {7, 1, 77},    {8, .5, 79},  {8.5, .5, 81},  {9, .5, 82},    {9.5, .5, 84},
                           {10, 1, 88},   {11, .5, 86}, {11.5, .5, 88}, {12, 4, 89}};
  // Both instruments play the same line, the vibes softer and panned to the other side.
  for (const N& n : lead) {
    s.note(Inst::Brass, n.beat, n.beats, static_cast<float>(n.pitch), 0.85f, -0.1f, 0.35f);
    s.note(Inst::Vibes, n.beat, n.beats, static_cast<float>(n.pitch), 0.5f, 0.25f, 0.4f);
  }
  const auto prog = chords({"F:maj", "Bb:maj7", "C:7sus4", "F:maj9"});
  for (int bar = 0; bar < 4; ++bar) {
    const double b0 = bar * 4.0;
    const Chord& c = prog[static_cast<size_t>(bar)];
    const int r = rootIn(c, 34);
    // Three bars of groove; the last bar drops the pattern for one hit and chords held over all
    // four beats.
    if (bar < 3) {
      for (double k : {0.0, 1.0, 2.0, 3.0}) s.note(Inst::Kick, b0 + k, 0.5, 0, k == 0.0 ? 0.9f : 0.7f);
      s.note(Inst::Snare, b0 + 1, 0.5, 0, 0.7f, 0.1f, 0.2f);
      s.note(Inst::Snare, b0 + 3, 0.5, 0, 0.7f, 0.1f, 0.2f);
      for (int k = 0; k < 8; ++k) s.note(Inst::HatClosed, b0 + 0.5 * k, 0.5, 0, k % 2 ? 0.4f : 0.65f, 0.35f, 0.05f);
      s.note(Inst::Bass, b0, 1.5, static_cast<float>(r), 0.9f);
      s.note(Inst::Bass, b0 + 2, 1.5, static_cast<float>(r + 7), 0.75f);
      s.chordNotes(Inst::EPiano, b0, 1.8, voicing(c, 57), 0.6f, 0.5f, 0.3f);
      s.chordNotes(Inst::EPiano, b0 + 2, 1.8, voicing(c, 57), 0.5f, 0.5f, 0.3f);
    } else {
      s.note(Inst::Kick, b0, 1.0, 0, 1.0f);
      s.note(Inst::Crash, b0, 4.0, 0, 0.7f, 0.0f, 0.4f);
      s.note(Inst::Bass, b0, 4.0, static_cast<float>(r), 0.9f);
      s.chordNotes(Inst::EPiano, b0, 4.0, voicing(c, 57), 0.7f, 0.6f, 0.4f);
      s.chordNotes(Inst::Pad, b0, 4.0, voicing(c, 62), 0.8f, 0.8f, 0.5f);
      // Pitch 89 is the F on which the lead ends.
      s.note(Inst::Bell, b0, 4.0, 89, 0.6f, 0.3f, 0.5f);
    }
  }
  // The drums tumble into the last chord.
  fill(s, 8.0, Inst::Snare, 0.8f);
  return song;
}

// The completion chime: bells sweep up the F chord and shimmer.
std::shared_ptr<Song> writeChime(int rate) {
  // One bar at 120 BPM lasts 2 s, hence the 2.0 taken off to make the whole clip
  // GAME_COMPLETE_SECONDS long. Notes may start after the bar's four beats' worth of music has
  // thinned out, as the extra time follows on directly.
  auto song = std::make_shared<Song>(rate, 120.0f, 1, false, 7200, GAME_COMPLETE_SECONDS - 2.0);
  Song& s = *song;
  static const int up[] = {77, 81, 84, 89, 93, 96};
  // One bell every 0.18 beats, which is 90 ms here, moving from pan -0.6 to 0.6 while the velocity
  // falls from 0.85 to 0.6.
  for (int k = 0; k < 6; ++k)
    s.note(Inst::Bell, 0.18 * k, 1.0, static_cast<float>(up[k]), 0.85f - 0.05f * static_cast<float>(k),
           -0.6f + 0.24f * static_cast<float>(k), 0.5f);
  s.chordNotes(Inst::Pad, 0.0, 3.0, {65, 69, 72, 77}, 0.8f, 0.7f, 0.5f);
  // Enters just after the sixth bell at beat 0.9 and adds E and G (76 and 79) to the pad's F
  // chord.
  s.chordNotes(Inst::EPiano, 1.1, 2.5, {65, 69, 72, 76, 79}, 0.6f, 0.6f, 0.4f);
  // Has to be a reference: a copy would leave the song's own generator where it was.
  Rng& rng = s.rng();
  // Ten quiet bells at random moments between beats 1.2 and 3.4. They pick from the six sweep
  // pitches, so any overlap stays within the F chord.
  for (int k = 0; k < 10; ++k)
    s.note(Inst::Bell, 1.2 + rng.range(0.0f, 2.2f), 0.5, static_cast<float>(up[rng.below(6)]), 0.22f, rng.bi(), 0.6f);
  return song;
}

}  // namespace

std::vector<float> gameCompleteTune(int rate) { return writeTune(rate)->finish(-3.0f, 0.6f, 0.5f, 0.35f); }
// Uses the same level and room numbers as gameCompleteTune; they must stay equal for both to give
// the same clip.
pf::audio::ClipPlan gameCompleteTunePlan(int rate) {
  return Song::finishPlan(writeTune(rate), -3.0f, 0.6f, 0.5f, 0.35f);
}
std::vector<float> gameCompleteChime(int rate) { return writeChime(rate)->finish(-2.0f, 0.7f, 0.4f, 0.45f); }
// Likewise tied to the numbers in gameCompleteChime.
pf::audio::ClipPlan gameCompleteChimePlan(int rate) {
  return Song::finishPlan(writeChime(rate), -2.0f, 0.7f, 0.4f, 0.45f);
}

}  // namespace snd
