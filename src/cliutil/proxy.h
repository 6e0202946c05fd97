// Which proxy carries a connection: the proxy variables read as libcurl reads
// them, and NO_PROXY matched as the platform's default HTTP transport matches it.
// The transport decides for each request itself, so libcurl's own narrower reading
// of NO_PROXY never applies.
#pragma once

#include <string>
#include <string_view>

#include "cliutil/env.h"

namespace vl::cliutil {

// A host and port as a URL's authority or a NO_PROXY entry writes them: the host
// without the brackets of an IPv6 address, the port empty when none is written.
// A bare IPv6 address ("::1") is all host.
struct HostPort {
  std::string host;
  std::string port;
};
HostPort splitHostPort(std::string_view authority);

// The proxy the user names for URLs of `scheme` ("http", "https"): <scheme>_proxy,
// then its upper-case form, then all_proxy and ALL_PROXY; a variable set empty
// counts as unset. HTTP_PROXY is not read: a web server running a program as a CGI
// script sets it from the request's Proxy header. Empty when none is named.
std::string proxyVariable(const Env& env, std::string_view scheme);

// The user's NO_PROXY, else no_proxy: a NO_PROXY set empty still decides.
std::string noProxyList(const Env& env);

// Whether a connection to `target` (its port written out) goes direct whatever
// proxy is named: loopback (localhost, 127.0.0.0/8, ::1) always does, and so does
// a host that an entry of the comma-separated `noProxy` covers. Entries, blanks
// trimmed and compared ignoring case: "*" every host; "example.com" that host and
// its subdomains; ".example.com" or "*.example.com" the subdomains only; an IP
// address that address; "10.0.0.0/8" or "fd00::/8" the addresses in the block. A
// name or address may end in ":port" ("[v6]:port"), limiting it to that port.
bool bypassesProxy(std::string_view noProxy, const HostPort& target);

}  // namespace vl::cliutil
