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
  /// A song that does not loop: each finished stretch of the mix handed to
  /// sink as it is made (interleaved stereo, in order) instead of held; mix()
  /// and takeMix() then give an empty buffer. sink returns false when it
  /// could not take it (sinkFailed()).
  void streamTo(std::function<bool(const float*, int64_t frames)> sink);
  bool sinkFailed() const { return sinkFailed_; }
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
  /// Makes these notes (on a few threads).
  void makeNotes(const std::vector<std::pair<const uint64_t, Made>*>& todo) const;
  /// Makes the distinct notes and mixes every played one (a looping song).
  void render();
  /// The notes not made yet.
  std::vector<std::pair<const uint64_t, Made>*> unmade();
  void makeNote(std::pair<const uint64_t, Made>& note) const;
  /// Mixes every played note into the dry bus and the send.
  void placeEvents();
  // A song that does not loop is mixed a stretch at a time, so neither its
  // send nor all its made notes are ever held whole: each note is made when
  // the stretch reaches it and let go when it is not played again soon.
  static constexpr double KEEP_SECONDS = 8.0;
  static constexpr size_t NOTES_PER_STEP = 4;
  /// The notes the stretch [from, from + n) needs that are not made.
  std::vector<std::pair<const uint64_t, Made>*> notesFor(int64_t from, int64_t n);
  /// The stretch's share of every note on the dry bus and the send, the
  /// reverb over that send onto the dry bus; then the notes not wanted soon
  /// let go.
  void mixStretch(Reverb& rv, float wet, int64_t from, int64_t n);
  void mixAll(float roomSize, float damp, float wet);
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
  std::vector<bool> placed_;  // per event: all of it mixed
  std::function<bool(const float*, int64_t)> sink_;
  bool sinkFailed_ = false;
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
