/*
 * Checks how proxy settings are read from the environment and how a NO_PROXY list decides whether
 * a host is reached directly. withVars fills a fresh FakeEnv with a row's variables and runs a
 * reader against it. splitHostPort turns an authority into the host and port, and bypassesProxy
 * compares that pair against each entry of the list.
 */
#include "cliutil/proxy.h"

#include <gtest/gtest.h>

#include "support/fake_env.h"

namespace vl::cliutil {
namespace {

using Vars = std::map<std::string, std::string>;

// A new FakeEnv per call keeps one row's variables from reaching the next.
std::string withVars(const Vars& vars, const std::function<std::string(const Env&)>& read) {
  test::FakeEnv env;
  for (const auto& [k, v] : vars) env.vars[k] = v;
  return read(env.env());
}

TEST(NoProxyList, UpperCaseFirstEvenWhenEmpty) {
  struct Case {
    Vars vars;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"NO_PROXY", "corp.example"}}, "corp.example"},
      {{{"no_proxy", "lower.example"}}, "lower.example"},
      {{{"NO_PROXY", "upper.example"}, {"no_proxy", "lower.example"}}, "upper.example"},
      // Set but empty still decides: the lower-case name is not consulted.
      {{{"NO_PROXY", ""}, {"no_proxy", "lower.example"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(withVars(c.vars, noProxyList), c.want);
}

TEST(ProxyVariable, ReadAsLibcurlReadsThem) {
  struct Case {
    std::string scheme;
    Vars vars;
    std::string want;
  };
  // Lower-case names come first, and an empty one falls through to the upper-case name, unlike
  // NO_PROXY; the scheme's own variable beats all_proxy, https_proxy never serves http, and for
  // http the upper-case HTTP_PROXY is never read, so only ALL_PROXY applies in the last row.
  const Case cases[] = {
      {"https", {}, ""},
      {"https", {{"HTTPS_PROXY", "upper:1"}}, "upper:1"},
      {"https", {{"https_proxy", "lower:1"}, {"HTTPS_PROXY", "upper:1"}}, "lower:1"},
      {"https", {{"https_proxy", ""}, {"HTTPS_PROXY", "upper:1"}}, "upper:1"},
      {"https", {{"all_proxy", "all:1"}, {"ALL_PROXY", "ALL:1"}}, "all:1"},
      {"https", {{"ALL_PROXY", "ALL:1"}}, "ALL:1"},
      {"http", {{"http_proxy", "lower:1"}, {"https_proxy", "secure:1"}}, "lower:1"},
      {"http", {{"HTTP_PROXY", "cgi:1"}}, ""},
      {"http", {{"HTTP_PROXY", "cgi:1"}, {"ALL_PROXY", "ALL:1"}}, "ALL:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    EXPECT_EQ(withVars(c.vars, [&](const Env& env) { return proxyVariable(env, c.scheme); }), c.want);
  }
}

TEST(SplitHostPort, NamesAddressesAndBrackets) {
  struct Case {
    std::string authority;
    std::string host;
    std::string port;
  };
  const Case cases[] = {
      {"example.com", "example.com", ""},   {"example.com:8443", "example.com", "8443"},
      {"10.1.2.3:80", "10.1.2.3", "80"},    {"[2001:db8::1]:443", "2001:db8::1", "443"},
      {"[2001:db8::1]", "2001:db8::1", ""}, {"2001:db8::1", "2001:db8::1", ""},
  };
  // Brackets around an IPv6 address are removed, and an unbracketed address with several colons is
  // taken whole as the host, with no port.
  for (const Case& c : cases) {
    const HostPort got = splitHostPort(c.authority);
    EXPECT_EQ(got.host + " " + got.port, c.host + " " + c.port) << c.authority;
  }
}

TEST(BypassesProxy, EveryFormOfNoProxy) {
  struct Case {
    std::string noProxy;
    std::string host;
    std::string port;
    bool direct;
  };
  // Names compare without regard to case, IPv6 addresses compare by value (2001:DB8:0::1 equals
  // 2001:db8::1), a port in an entry must equal the request's port, a block only holds real
  // addresses, and a /33 IPv4 prefix matches nothing.
  const Case cases[] = {
      // Loopback, whatever the list.
      {"", "localhost", "443", true},
      {"", "LocalHost", "80", true},
      {"", "127.0.0.1", "443", true},
      {"", "127.8.9.10", "443", true},
      {"", "::1", "443", true},
      {"", "::ffff:127.0.0.2", "443", true},
      {"", "128.0.0.1", "443", false},
      {"", "example.com", "443", false},
      // Only the name itself is loopback: its subdomains are names like any other.
      {"", "api.localhost", "443", false},
      // A name: itself and its subdomains, at a dot.
      {"example.com", "example.com", "443", true},
      {"example.com", "a.b.example.com", "443", true},
      {"example.com", "badexample.com", "443", false},
      {"example.com", "example.com.evil", "443", false},
      {"Example.COM", "WWW.example.com", "443", true},
      // ".name" and "*.name": the subdomains only.
      {".example.com", "a.example.com", "443", true},
      {".example.com", "example.com", "443", false},
      {"*.example.com", "a.b.example.com", "443", true},
      {"*.example.com", "example.com", "443", false},
      // name:port: that port only.
      {"example.com:8443", "example.com", "8443", true},
      {"example.com:8443", "a.example.com", "8443", true},
      {"example.com:8443", "example.com", "443", false},
      // Blanks trimmed, empty entries ignored.
      {" other.example , , example.com ", "example.com", "443", true},
      {",,", "example.com", "443", false},
      // "*" alone is every host, anywhere in the list; a wildcard label is not.
      {"*", "example.com", "443", true},
      {" * ", "10.1.2.3", "80", true},
      {"corp.example, *", "example.com", "443", true},
      {"*.corp.example", "example.com", "443", false},
      // An address, exactly, with or without a port.
      {"192.168.1.10", "192.168.1.10", "443", true},
      {"192.168.1.10", "192.168.1.11", "443", false},
      {"192.168.1.10:8080", "192.168.1.10", "8080", true},
      {"192.168.1.10:8080", "192.168.1.10", "80", false},
      {"2001:db8::1", "2001:DB8:0::1", "443", true},
      {"[2001:db8::1]:443", "2001:db8::1", "443", true},
      {"[2001:db8::1]:443", "2001:db8::1", "8443", false},
      // A block of addresses, IPv4 or IPv6; a block of one family holds none of the other.
      {"10.0.0.0/8", "10.200.3.4", "443", true},
      {"10.0.0.0/8", "11.0.0.1", "443", false},
      {"10.0.0.0/8", "10.example", "443", false},
      {"2001:db8::/32", "2001:db8:ffff::1", "443", true},
      {"2001:db8::/32", "2001:db9::1", "443", false},
      {"0.0.0.0/0", "2001:db8::1", "443", false},
      {"192.168.0.0/33", "192.168.0.1", "443", false},
  };
  for (const Case& c : cases) {
    // The host and port are passed as a HostPort built with braces from the row.
    EXPECT_EQ(bypassesProxy(c.noProxy, {c.host, c.port}), c.direct) << c.noProxy << " / " << c.host << ":" << c.port;
  }
}

}  // namespace
}  // namespace vl::cliutil
