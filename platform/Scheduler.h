#pragma once
// Delayed calls of named operations, in game time. Scheduling and cancelling
// are O(log n); a frame with nothing due costs one comparison.
// Engine interface: game code may include this header.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace pf {

class Component;

class Scheduler {
 public:
  /// Schedules op on c after delay seconds; repeat > 0 repeats every repeat
  /// seconds, repeat < 0 runs once. A zero delay runs on a later frame.
  void schedule(Component* c, const std::string& op, double now, float delay, float repeat, uint64_t frame);
  void cancel(Component* c, const std::string& op);
  void cancelAll(Component* c);
  bool pending(const Component* c, const std::string& op) const;
  /// Runs every call due at game time now that was scheduled before this
  /// frame, in due order.
  void runDue(double now, uint64_t frame);
  size_t size() const { return byTime_.size(); }

 private:
  struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due < o.due || (due == o.due && seq < o.seq); }
  };
  struct Entry {
    Component* comp;
    std::string op;
    float repeat;
    uint64_t frame;  // frame it was (re)scheduled on
  };
  using Owner = std::pair<const Component*, std::string>;
  void eraseIndex(const Owner& owner, uint64_t seq);

  std::map<Key, Entry> byTime_;
  std::multimap<Owner, Key> byOwner_;
  uint64_t seq_ = 0;
};

}  // namespace pf
