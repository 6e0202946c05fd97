/*
 * Implements the client's small encoders: a SHA-256 hex digest through OpenSSL's low-level digest
 * calls, padded Base64 encoding with strict decoding, percent escaping and unescaping for queries
 * and path segments, and header-name canonicalisation. escape and unescape are the shared cores.
 * The public query and path variants differ only in which extra characters pass through and in how
 * space and "+" are treated. Lookup tables and character predicates in the anonymous namespace
 * serve them all.
 */
#include "client/encoding.h"

// The digest functions alone: the EVP layer would link in (and relocate at every start)
// the whole provider machinery for one hash.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <array>
#include <cstdint>

#include "text/case.h"

namespace vl::client {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Unreserved bytes and bytes in `keep` pass through. Space becomes "+" only when spaceAsPlus is
// set. Any other byte becomes "%" and two upper-case hex digits, high nibble first, e.g. "/"
// (0x2F) -> "%2F". Bytes are read as unsigned, so bytes above 0x7F index the table correctly.
std::string escape(std::string_view s, std::string_view keep, bool spaceAsPlus) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (isUnreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 15];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Linear scan of the 64-character alphabet; -1 for any other byte, including "=".
int base64Value(char c) {
  for (int i = 0; i < 64; ++i) {
    if (kBase64[i] == c) return i;
  }
  return -1;
}

// Letters, digits and the listed specials; canonicalHeaderKey returns any name holding another
// byte unchanged.
bool isTokenChar(unsigned char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Each of the 32 digest bytes becomes two lower-case hex digits, high nibble first, giving 64
// characters.
std::string sha256Hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, data.data(), data.size());
  SHA256_Final(digest.data(), &ctx);
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string base64Encode(std::string_view data) {
  std::string out;
  // Every started group of three bytes yields four characters, e.g. 4 bytes -> (4 + 2) / 3 * 4 =
  // 8.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One leftover byte yields two characters and "==", two leftover bytes yield three characters
  // and "=".
  const size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Padded Base64 always has a multiple of four characters, so any other length is rejected before
  // decoding.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // "=" is accepted only in the last quartet, at positions 2 and 3. Any later non-"=" fails
      // the pad check, so "ab=c" is rejected. An "=" earlier in a quartet gets -1 from base64Value
      // and is rejected.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values form 24 bits; with one pad the low 8 bits, and with two pads the low 16
    // bits, carry no data.
    const uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Unused bits must be zero, as a strict decoder demands.
    if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) return std::nullopt;
    // Emits three, two or one bytes for zero, one or two pads.
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

std::string queryEscape(std::string_view s) { return escape(s, "", true); }

std::string pathEscape(std::string_view s) { return escape(s, "$&+:=@", false); }

namespace {

// A "%" must be followed by two hex digits of either case. The i + 2 >= size test rejects a
// truncated escape such as a trailing "%4". "+" becomes a space only for queries; every other byte
// is copied as is.
std::optional<std::string> unescape(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+' && plusIsSpace) {
      out += ' ';
    } else if (s[i] == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hexValue(s[i + 1]);
      const int lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> queryUnescape(std::string_view s) { return unescape(s, true); }

std::optional<std::string> pathUnescape(std::string_view s) { return unescape(s, false); }

// Otherwise the first character and each character after "-" are upper-cased and the rest
// lower-cased, e.g. "x-REQUEST-id" -> "X-Request-Id".
std::string canonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name) {
    if (!isTokenChar(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? text::asciiUpper(c) : text::asciiLower(c);
    // Checked after conversion; "-" is not changed by case mapping.
    upper = c == '-';
  }
  return out;
}

}  // namespace vl::client
