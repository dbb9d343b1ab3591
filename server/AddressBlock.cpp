/*
 * Parses address blocks and tests addresses against them. Blocks and addresses both go through
 * toBytes, so one 16-byte layout and one family flag serve both sides of a comparison. Only
 * numeric text is understood, and no names are looked up.
 */
#include "server/AddressBlock.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace scores {
namespace {

// The address as 16 bytes (IPv4 in the last four) and whether it is IPv4.
bool toBytes(std::string_view text, std::array<uint8_t, 16>& out, bool& v4) {
  const std::string s(text);
  out.fill(0);
  in_addr a4{};
  if (inet_pton(AF_INET, s.c_str(), &a4) == 1) {
    std::memcpy(out.data() + 12, &a4, 4);
    v4 = true;
    return true;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) != 1) return false;
  std::memcpy(out.data(), &a6, 16);
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  v4 = std::memcmp(out.data(), mapped, 12) == 0;
  if (v4) std::memset(out.data(), 0, 12);
  return true;
}

}  // namespace

bool AddressBlock::parse(std::string_view text) {
  const size_t slash = text.find('/');
  if (!toBytes(text.substr(0, slash), net_, v4_)) return false;
  const int most = v4_ ? 32 : 128;
  bits_ = most;
  if (slash != std::string_view::npos) {
    const std::string b(text.substr(slash + 1));
    char* end = nullptr;
    const long v = std::strtol(b.c_str(), &end, 10);
    // strtol saturates on overflow, so a huge count still exceeds most.
    if (b.empty() || *end || v < 0 || v > most) return false;
    bits_ = static_cast<int>(v);
  }
  return true;
}

bool AddressBlock::contains(std::string_view address) const {
  std::array<uint8_t, 16> a{};
  bool v4 = false;
  if (!toBytes(address, a, v4) || v4 != v4_) return false;
  const int offset = v4_ ? 96 : 0;  // IPv4 sits in the last 32 bits
  for (int i = 0; i < bits_; ++i) {
    const int bit = offset + i;
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
    if ((a[static_cast<size_t>(bit / 8)] & mask) != (net_[static_cast<size_t>(bit / 8)] & mask)) return false;
  }
  return true;
}

bool parseBlocks(const std::string& list, std::vector<AddressBlock>& out, std::string& error) {
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item.erase(0, item.find_first_not_of(" \t"));
    // For a blank item npos + 1 wraps to 0, leaving an empty string that parse refuses.
    item.erase(item.find_last_not_of(" \t") + 1);
    AddressBlock b;
    if (!b.parse(item)) {
      error = item;
      return false;
    }
    // Appends, so blocks already in out stay.
    out.push_back(b);
  }
  if (out.empty()) error = list;
  return !out.empty();
}

bool inAny(const std::vector<AddressBlock>& blocks, std::string_view address) {
  for (const AddressBlock& b : blocks)
    if (b.contains(address)) return true;
  return false;
}

bool isAddress(std::string_view text) {
  std::array<uint8_t, 16> a{};
  bool v4 = false;
  return toBytes(text, a, v4);
}

}  // namespace scores
