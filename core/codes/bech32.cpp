/*
 * Regroups bytes into 5-bit values and back, and protects prefix and data with a six-character
 * checksum. Both directions feed one running state with the prefix first and then the values. The
 * encoder derives the checksum from that state, while the decoder feeds the received checksum in
 * as well and expects to end at 1. Values and results that may be key material stay in secure
 * memory.
 */
#include "core/codes/bech32.h"

namespace quen::codes {
namespace {

using base::SecureBytes;

constexpr std::string_view kBech32Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Shifts one 5-bit value into a 30-bit state. The five bits pushed out at the top choose which
// generator constants are mixed back in.
std::uint32_t bech32_polymod_step(std::uint32_t chk, std::uint8_t value) {
  static constexpr std::uint32_t gen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t top = chk >> 25;
  chk = ((chk & 0x1ffffff) << 5) ^ value;
  for (int i = 0; i < 5; ++i) {
    if ((top >> i) & 1) chk ^= gen[i];
  }
  return chk;
}

// Feeds the high three bits of the prefix characters, a zero, then their low five bits; 'a' (97)
// contributes 3 and later 1. The prefix must already be lower case, since case changes the high
// bits.
std::uint32_t bech32_hrp_checksum_start(std::string_view hrp) {
  std::uint32_t chk = 1;
  for (char c : hrp) chk = bech32_polymod_step(chk, static_cast<std::uint8_t>(c) >> 5);
  chk = bech32_polymod_step(chk, 0);
  for (char c : hrp) chk = bech32_polymod_step(chk, static_cast<std::uint8_t>(c) & 31);
  return chk;
}

int bech32_value(char c) {
  auto pos = kBech32Charset.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

base::SecureBytes bech32_encode(std::string_view hrp, std::span<const std::uint8_t> data) {
  SecureBytes values;
  values.reserve(data.size() * 8 / 5 + 8);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : data) {
    // At most 4 bits wait from the byte before, so 12 bits hold them and the new 8.
    acc = ((acc << 8) | b) & 0xfff;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      values.push_back(static_cast<std::uint8_t>((acc >> bits) & 31));
    }
  }
  // Zero bits fill the last value: 32 bytes are 256 bits, which make 51 values and 1 spare bit,
  // padded with four zeros to a 52nd.
  if (bits > 0) values.push_back(static_cast<std::uint8_t>((acc << (5 - bits)) & 31));
  acc = 0;
  std::uint32_t chk = bech32_hrp_checksum_start(hrp);
  for (std::uint8_t v : values) chk = bech32_polymod_step(chk, v);
  for (int i = 0; i < 6; ++i) chk = bech32_polymod_step(chk, 0);
  chk ^= 1;
  SecureBytes out;
  out.reserve(hrp.size() + 1 + values.size() + 6);
  out.insert(out.end(), hrp.begin(), hrp.end());
  out.push_back('1');
  for (std::uint8_t v : values) out.push_back(static_cast<std::uint8_t>(kBech32Charset[v]));
  for (int i = 0; i < 6; ++i) out.push_back(static_cast<std::uint8_t>(kBech32Charset[(chk >> (5 * (5 - i))) & 31]));
  return out;
}

std::optional<Bech32Decoded> bech32_decode(std::string_view text) {
  bool lower = false, upper = false;
  for (char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') upper = true;
  }
  if (lower && upper) return std::nullopt;
  // The last '1' is the separator, because the data alphabet has no '1' while a prefix may contain
  // one.
  auto sep = text.rfind('1');
  if (sep == std::string_view::npos || sep == 0 || sep + 7 > text.size()) return std::nullopt;
  Bech32Decoded result;
  result.hrp.reserve(sep);
  for (std::size_t i = 0; i < sep; ++i) result.hrp += ascii_lower(text[i]);
  std::uint32_t chk = bech32_hrp_checksum_start(result.hrp);
  SecureBytes values;
  values.reserve(text.size() - sep - 1);
  for (std::size_t i = sep + 1; i < text.size(); ++i) {
    int v = bech32_value(ascii_lower(text[i]));
    if (v < 0) return std::nullopt;
    values.push_back(static_cast<std::uint8_t>(v));
    chk = bech32_polymod_step(chk, static_cast<std::uint8_t>(v));
  }
  if (chk != 1) return std::nullopt;
  std::uint32_t acc = 0;
  int bits = 0;
  result.data.reserve(values.size() * 5 / 8);
  // Stops before the six checksum values, which are not data.
  for (std::size_t i = 0; i + 6 < values.size(); ++i) {
    acc = ((acc << 5) | values[i]) & 0xfff;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      result.data.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  // Strict padding: fewer than 5 leftover bits, all zero.
  if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  acc = 0;
  return result;
}

}  // namespace quen::codes
