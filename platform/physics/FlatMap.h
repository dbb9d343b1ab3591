#pragma once
// A map kept as one sorted vector. Iteration is in key order (as std::map's,
// so event order is unchanged), lookups are binary searches, and once its
// capacity has grown to the largest size seen, clearing and refilling it
// allocates nothing, which the physics step does every 0.02 s.
// Engine back end: only the engine (platform/) includes this header.
#include <algorithm>
#include <utility>
#include <vector>

namespace pf::physics {

template <class K, class V>
class FlatMap {
 public:
  using Item = std::pair<K, V>;
  explicit FlatMap(size_t reserve = 0) { items_.reserve(reserve); }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

  auto find(const K& k) {
    auto it = lower(k);
    return it != items_.end() && it->first == k ? it : items_.end();
  }
  auto find(const K& k) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), k, [](const Item& a, const K& b) { return a.first < b; });
    return it != items_.end() && it->first == k ? it : items_.end();
  }
  bool contains(const K& k) const { return find(k) != items_.end(); }
  /// The value for k, value-initialised when new.
  V& operator[](const K& k) {
    auto it = lower(k);
    if (it == items_.end() || it->first != k) it = items_.insert(it, Item{k, V{}});
    return it->second;
  }
  /// Removes every item the predicate picks, keeping the order of the rest.
  template <class P>
  void eraseIf(P&& pick) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](Item& i) { return pick(i.first, i.second); }),
                 items_.end());
  }

 private:
  auto lower(const K& k) {
    return std::lower_bound(items_.begin(), items_.end(), k, [](const Item& a, const K& b) { return a.first < b; });
  }
  std::vector<Item> items_;
};

}  // namespace pf::physics
