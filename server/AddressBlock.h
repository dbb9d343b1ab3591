#pragma once
// Address blocks such as 10.0.0.0/8 or fd00::/8, for the options that name
// which peers may do what (--trust-proxy, --metrics-from).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

class AddressBlock {
 public:
  /// "ADDR/BITS" or a bare address (a block of one); false when it is neither.
  bool parse(std::string_view text);
  /// True when address (numeric IPv4 or IPv6) lies in the block. An
  /// IPv4-mapped IPv6 address counts as the IPv4 one.
  bool contains(std::string_view address) const;

 private:
  std::array<uint8_t, 16> net_{};
  int bits_ = 0;
  bool v4_ = false;
};

/// Blocks from a comma-separated list; false (with the bad item in error)
/// when one does not parse.
bool parseBlocks(const std::string& list, std::vector<AddressBlock>& out, std::string& error);
/// True when address lies in any of blocks.
bool inAny(const std::vector<AddressBlock>& blocks, std::string_view address);
/// True for a numeric IPv4 or IPv6 address.
bool isAddress(std::string_view text);

}  // namespace scores
