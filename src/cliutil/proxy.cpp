/*
 * Decides which proxy a connection uses: proxyVariable and noProxyList read the environment, and
 * bypassesProxy matches a target host against the NO_PROXY list. Addresses are parsed into one
 * 16-byte IPv6 form, so CIDR blocks, single addresses and loopback are all tested with one
 * bit-prefix comparison. Each list entry is tried as a block first, then split by splitHostPort
 * into a name or address with an optional port, and last matched as a domain suffix.
 */
#include "cliutil/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "text/case.h"
#include "text/split.h"
#include "text/trim.h"

namespace vl::cliutil {
namespace {

// IPv4 addresses are held in their IPv4-mapped IPv6 form, so that one comparison
// and one block test serve both families.
using Address = std::array<unsigned char, 16>;
constexpr int kMappedPrefixBits = 96;

std::optional<Address> parseAddress(const std::string& text) {
  Address address{};
  if (inet_pton(AF_INET6, text.c_str(), address.data()) == 1) return address;
  if (inet_pton(AF_INET, text.c_str(), address.data() + 12) != 1) return std::nullopt;
  address[10] = address[11] = 0xff;
  return address;
}

struct Block {
  Address base;
  int bits = 0;
};

bool contains(const Block& block, const Address& address) {
  // Compares the first `bits` bits, most significant bit of each byte first; a block of 0 bits
  // contains every address.
  for (int bit = 0; bit < block.bits; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((address[bit / 8] & mask) != (block.base[bit / 8] & mask)) return false;
  }
  return true;
}

// "10.0.0.0/8" or "fd00::/8"; nullopt for anything else.
std::optional<Block> parseBlock(std::string_view entry) {
  const size_t slash = entry.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string base(entry.substr(0, slash));
  const std::optional<Address> address = parseAddress(base);
  const std::string_view length = entry.substr(slash + 1);
  int bits = -1;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
  if (!address || ec != std::errc() || end != length.data() + length.size() || bits < 0) return std::nullopt;
  const bool v4 = base.find(':') == std::string::npos;
  if (bits > (v4 ? 32 : 128)) return std::nullopt;
  return Block{*address, v4 ? bits + kMappedPrefixBits : bits};
}

bool isLoopback(const Address& address) {
  static const Block kLoopbackV4{*parseAddress("127.0.0.0"), 8 + kMappedPrefixBits};
  static const Address kLoopbackV6 = *parseAddress("::1");
  return contains(kLoopbackV4, address) || address == kLoopbackV6;
}

// "example.com" covers itself and its subdomains; ".example.com" and
// "*.example.com" the subdomains only.
bool domainCovers(std::string_view domain, std::string_view host) {
  // Dropping the star turns "*.example.com" into ".example.com", which matches "a.example.com" by
  // suffix but not "example.com" itself.
  if (domain.starts_with("*.")) domain.remove_prefix(1);
  if (domain.starts_with('.')) return host.ends_with(domain);
  // The added dot keeps "badexample.com" from matching "example.com".
  return host == domain || host.ends_with("." + std::string(domain));
}

// `target` lower-cased, `address` its host when that is an IP address.
bool entryCovers(std::string_view entry, const HostPort& target, const std::optional<Address>& address) {
  if (const std::optional<Block> block = parseBlock(entry)) return address && contains(*block, *address);
  const HostPort named = splitHostPort(entry);
  // An entry with a port covers only that exact port string; an entry with no host, such as ":80",
  // covers nothing.
  if (named.host.empty() || (!named.port.empty() && named.port != target.port)) return false;
  // An address entry matches only an equal target address; a target that is a name leaves
  // `address` empty, which never equals it.
  if (const std::optional<Address> namedAddress = parseAddress(named.host)) return address == namedAddress;
  return domainCovers(named.host, target.host);
}

}  // namespace

HostPort splitHostPort(std::string_view authority) {
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return {std::string(authority), ""};
    const std::string_view after = authority.substr(close + 1);
    return {std::string(authority.substr(1, close - 1)), after.starts_with(':') ? std::string(after.substr(1)) : ""};
  }
  const size_t colon = authority.find(':');
  // Two or more colons without brackets mean a bare IPv6 address, so all of it is host;
  // "[::1]:8080" above gives host "::1" and port "8080".
  if (colon == std::string_view::npos || authority.find(':', colon + 1) != std::string_view::npos) {
    return {std::string(authority), ""};
  }
  return {std::string(authority.substr(0, colon)), std::string(authority.substr(colon + 1))};
}

std::string proxyVariable(const Env& env, std::string_view scheme) {
  const std::string lower = text::asciiLower(scheme) + "_proxy";
  if (auto named = env.nonEmpty(lower)) return *named;
  // HTTP_PROXY is skipped; for "HTTPS" the lookups are https_proxy, then HTTPS_PROXY.
  if (lower != "http_proxy") {
    std::string upper = lower;
    for (char& c : upper) c = text::asciiUpper(c);
    if (auto named = env.nonEmpty(upper)) return *named;
  }
  return env.nonEmpty("all_proxy").value_or(env.nonEmpty("ALL_PROXY").value_or(""));
}

std::string noProxyList(const Env& env) { return env.get("NO_PROXY").value_or(env.get("no_proxy").value_or("")); }

bool bypassesProxy(std::string_view noProxy, const HostPort& target) {
  const HostPort lowered{text::asciiLower(target.host), target.port};
  const std::optional<Address> address = parseAddress(lowered.host);
  if (lowered.host == "localhost" || (address && isLoopback(*address))) return true;
  for (std::string_view raw : text::split(noProxy, ',')) {
    const std::string entry = text::asciiLower(text::trimASCIISpace(raw));
    if (entry == "*") return true;
    // Empty entries, as in "a,,b" or after a trailing comma, are skipped.
    if (!entry.empty() && entryCovers(entry, lowered, address)) return true;
  }
  return false;
}

}  // namespace vl::cliutil
