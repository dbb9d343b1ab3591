#pragma once
// A small song renderer for the music: instruments that render one note
// each, a song with a dry bus and a reverb send, harmony helpers (chords,
// scales, voicings) and a phrase-shaped melody writer. A looping song renders
// notes past its end onto its start, reverb tail included, so it repeats
// without a seam.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/audio/Synth.h"
#include "platform/audio/ClipLibrary.h"

namespace snd {

enum class Inst {
  EPiano,
  Bass,
  Kick,
  Snare,
  Brush,
  HatClosed,
  HatOpen,
  Shaker,
  Clap,
  Lead,
  Marimba,
  Vibes,
  Pad,
  Brass,
  Bell,
  Crash
};

struct Chord {
  int root;                // pitch class, 0 = C
  std::vector<int> tones;  // intervals above the root, semitones
};
/// "F:maj9", "A:m7", "C:7sus4", "Bb:maj7", "F#:m7b5", …
Chord chord(const std::string& name);
/// Chord tones placed in [lo, lo + 12) (a close voicing that moves little).
std::vector<int> voicing(const Chord& c, int lo);
/// The chord's root in [lo, lo + 12).
int rootIn(const Chord& c, int lo);

class Song {
 public:
  /// beats of 60 / bpm seconds; swing8 delays off-beat eighths by that share
  /// of a beat (0.17 ≈ triplet feel), swing16 off-beat sixteenths likewise.
  Song(int rate, float bpm, int bars, bool loop, uint64_t seed, double extraSeconds = 0.0);
  double seconds() const { return static_cast<double>(dry_.frames) / static_cast<double>(dry_.rate); }
  float bpm() const { return bpm_; }
  int bars() const { return bars_; }
  float swing8 = 0.0f, swing16 = 0.0f;
  /// Seconds at a beat position (swing applied).
  double at(double beat) const;
  /// Plays a note: start and length in beats, MIDI pitch, velocity 0..1.
  void note(Inst inst, double beat, double beats, float pitch, float vel, float pan = 0.0f, float send = 0.2f);
  /// Plays every pitch of a voicing (spread a little in time and across the field).
  void chordNotes(Inst inst, double beat, double beats, const std::vector<int>& pitches, float vel, float spread,
                  float send);
  Rng& rng() { return rng_; }
  /// Reverb, seam folding, DC removal and the final peak level.
  std::vector<float> finish(float peakDb, float roomSize, float damp, float wet);
  /// The dry mix with its reverb, unfinished (a section of a longer song).
  Buffer mix(float roomSize, float damp, float wet);
  /// mix() in pieces, for a build that spreads the work over frames: each
  /// call makes a few notes or a stretch of the reverb; true once the mix is
  /// made (takeMix() then gives the same samples as mix()).
  bool mixStep(float roomSize, float damp, float wet);
  Buffer takeMix();
  /// finish() in pieces (a plan of mixStep() calls), the same samples.
  static pf::audio::ClipPlan finishPlan(std::shared_ptr<Song> song, float peakDb, float roomSize, float damp,
                                        float wet);

 private:
  struct Made {
    Inst inst;
    float hz, dur, vel;
    std::vector<float> samples;
  };
  struct Event {
    uint64_t key;  // which made note
    int64_t at;    // start frame
    float gain, pan, send;
  };
  /// Makes the distinct notes (on a few threads).
  void makeNotes();
  /// Makes the distinct notes and mixes every played one.
  void render();
  /// The notes not made yet.
  std::vector<std::pair<const uint64_t, Made>*> unmade();
  void makeNote(std::pair<const uint64_t, Made>& note) const;
  /// Mixes every played note into the dry bus and the send.
  void placeEvents();
  /// Mixes every played note into the dry bus only; the send is made a
  /// stretch at a time as the reverb reads it (sendStretch), so it is never
  /// held whole.
  void placeDry();
  /// The send's frames [from, from + n) into a stereo stretch, the notes no
  /// longer needed after it dropped; then the reverb over it, into the dry bus.
  void wetStretch(Reverb& rv, float wet, int64_t from, int64_t n);
  /// The reverb over the whole song, a stretch at a time (placeDry first).
  void wetAll(float roomSize, float damp, float wet);
  int rate_;
  float bpm_;
  int bars_;
  bool loop_;
  uint64_t seed_;
  Rng rng_;
  Buffer dry_, send_;
  // Songs repeat themselves: notes of the same instrument, pitch, length and
  // touch are made once.
  std::unordered_map<uint64_t, Made> made_;
  std::vector<Event> events_;
  // mixStep's place.
  std::vector<std::pair<const uint64_t, Made>*> todo_;
  size_t nextNote_ = 0;
  bool listed_ = false;
  std::unique_ptr<ReverbPass> reverb_;  // a looping song's (its send is whole)
  std::unique_ptr<Reverb> stretchReverb_;
  int64_t wetDone_ = 0;
  std::vector<float> sendStretch_, wetStretch_;
  // Per made note, the frame its last send ends on (dropped after it).
  std::unordered_map<uint64_t, int64_t> lastSend_;
};

/// A looping song in eight-bar sections: each distinct section letter of
/// `form` ("AABA") is written by write(song, letter) as bars 0-7 of its own
/// song and rendered once (the distinct ones in parallel); the sections are
/// then laid end to end, each one's ringing tail running into the next and
/// the last one's onto the start, so the loop has no seam.
struct Room {
  float size, damp, wet;
};
std::vector<float> renderForm(int rate, float bpm, const std::string& form, uint64_t seed,
                              const std::function<void(Song&, char)>& write, float swing8, float swing16, Room room,
                              float peakDb);
/// The same track as a source of finished samples read a stretch at a time:
/// the sections are made (one by one, each section's send never whole) and
/// kept, and the track is laid out from them as it is read, so it is never
/// held whole as floats. prepare() finds its mean and peak.
std::unique_ptr<pf::audio::SampleSource> formSource(int rate, float bpm, const std::string& form, uint64_t seed,
                                                    const std::function<void(Song&, char)>& write, float swing8,
                                                    float swing16, Room room, float peakDb);
/// renderForm in pieces (a section's notes a few at a time, its reverb a
/// stretch at a time) for a build without threads; the same samples, handed
/// over as a source (plan.source) like formSource's.
pf::audio::ClipPlan formPlan(int rate, float bpm, const std::string& form, uint64_t seed,
                             std::function<void(Song&, char)> write, float swing8, float swing16, Room room,
                             float peakDb);
/// Seconds of a form of eight-bar sections.
inline double formSeconds(float bpm, const std::string& form) {
  return static_cast<double>(form.size() * 8 * 4) * 60.0 / bpm;
}

/// Writes a melody over `bars` bars from `firstBar`: rhythm cells in a
/// phrase shape (statement, answer, restatement, cadence), chord tones on the
/// strong beats, steps of the scale between, a long note to end.
struct MelodyStyle {
  std::vector<int> scale;  ///< pitch classes of the key
  int lo, hi;              ///< MIDI range
  float busy = 0.5f;       ///< 0 sparse .. 1 many short notes
};
struct MelodyNote {
  double beat, beats;
  int pitch;
  float vel;
};
std::vector<MelodyNote> writeMelody(const std::vector<Chord>& chordPerBar, int bars, const MelodyStyle& style,
                                    Rng& rng);

}  // namespace snd
