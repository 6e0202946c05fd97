// The program's connections as users set them up: roots of their own to trust
// (SSL_CERT_FILE, SSL_CERT_DIR) and proxies (HTTPS_PROXY, http_proxy, NO_PROXY).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/agent_fixture.h"
#include "support/fake_server.h"
#include "support/resetting_server.h"
#include "support/test_ca.h"

namespace vl {
namespace {

using test::RunResult;
using testsupport::FakeServer;

// One authority and its certificates for the whole program: making them is most
// of a case's time.
struct TestPKI {
  testsupport::TestCA ca;
  testsupport::TLSIdentity loopback = ca.issue("IP:127.0.0.1");
  testsupport::TLSIdentity otherHost = ca.issue("DNS:other.example");
};

const TestPKI& pki() {
  static TestPKI made;
  return made;
}

// MissingFile names a bundle that does not exist, alone or beside a folder that trusts.
enum class Trust { None, File, Dir, EmptyVariables, MissingFile, MissingFileAndDir };

const char* nameOf(Trust trust) {
  constexpr const char* kNames[] = {"system roots only",     "SSL_CERT_FILE",
                                    "SSL_CERT_DIR",          "both empty",
                                    "SSL_CERT_FILE missing", "SSL_CERT_FILE missing, SSL_CERT_DIR"};
  return kNames[static_cast<int>(trust)];
}

std::map<std::string, std::string> trustEnv(Trust trust) {
  switch (trust) {
    case Trust::None: return {};
    case Trust::File: return {{"SSL_CERT_FILE", pki().ca.certFile()}};
    case Trust::Dir: return {{"SSL_CERT_DIR", pki().ca.hashedDir()}};
    case Trust::EmptyVariables: return {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}};
    case Trust::MissingFile: return {{"SSL_CERT_FILE", pki().ca.certFile() + ".missing"}};
    case Trust::MissingFileAndDir:
      return {{"SSL_CERT_FILE", pki().ca.certFile() + ".missing"}, {"SSL_CERT_DIR", pki().ca.hashedDir()}};
  }
  return {};
}

RunResult runWith(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
  test::RunOptions options;
  options.env = std::move(env);
  return test::runBinary(args, options);
}

constexpr const char* kUntrusted = "unable to get local issuer certificate";

std::map<std::string, std::string> serviceEnv(const std::string& url) {
  return {{"VELMORA_BASE_URL", url}, {"VELMORA_API_TOKEN", "test-token-4821"}};
}

// A name that is not loopback, so that a proxy carries it, yet reached without a
// lookup: libcurl takes the subdomains of localhost to 127.0.0.1 itself. A direct
// attempt to it on a port where nothing listens is refused.
std::string proxiedHost(int port) { return "api.velmora.localhost:" + std::to_string(port); }

// The service over HTTPS is reached through the user's roots, and only with a
// certificate for its own name.
TEST(TrustedRoots, DecideWhetherTheServiceIsReached) {
  struct Case {
    Trust trust;
    bool otherHostsCertificate;
    std::string refusal;  // what the error names when the service is not reached; empty: reached
  };
  const Case cases[] = {
      {Trust::None, false, kUntrusted},
      {Trust::EmptyVariables, false, kUntrusted},
      {Trust::File, false, ""},
      {Trust::Dir, false, ""},
      {Trust::File, true, "no alternative certificate subject name"},
      {Trust::Dir, true, "no alternative certificate subject name"},
      // A bundle that cannot be read is skipped: the folder, else the system's store, decides.
      {Trust::MissingFileAndDir, false, ""},
      {Trust::MissingFileAndDir, true, "no alternative certificate subject name"},
      {Trust::MissingFile, false, kUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << nameOf(c.trust) << (c.otherHostsCertificate ? ", another host's" : ""));
    FakeServer service(c.otherHostsCertificate ? pki().otherHost : pki().loopback);
    service.on("GET", "/v2/agent/A/webhooks", test::answer(200, "{}"));
    std::map<std::string, std::string> env = serviceEnv(service.url());
    env.merge(trustEnv(c.trust));
    RunResult r = runWith({"agent", "webhooks", "get", "A"}, env);
    const bool reached = c.refusal.empty();
    EXPECT_EQ(r.exitCode, reached ? 0 : 5) << r.err;
    EXPECT_EQ(service.requests().size(), reached ? 1u : 0u);
    if (!reached) {
      EXPECT_TRUE(r.err.starts_with("Error: GET /v2/agent/A/webhooks: ")) << r.err;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    }
  }
}

// The connections besides the service's, each to an HTTPS server that only the
// test's roots vouch for.
struct ConnectionKind {
  std::string name;
  std::function<std::vector<std::string>(const std::string& tlsURL)> args;
  std::function<std::map<std::string, std::string>(const std::string& tlsURL, const std::string& apiURL)> env;
};

void PrintTo(const ConnectionKind& k, std::ostream* os) { *os << k.name; }

class EveryConnection : public ::testing::TestWithParam<ConnectionKind> {};

TEST_P(EveryConnection, TrustsTheUsersRoots) {
  const ConnectionKind& kind = GetParam();
  FakeServer api;
  api.on("GET", "/v2/agent/A/webhooks", test::answer(200, "{}"));
  for (Trust trust : {Trust::None, Trust::File, Trust::Dir, Trust::MissingFileAndDir}) {
    SCOPED_TRACE(nameOf(trust));
    FakeServer tls(pki().loopback);
    tls.on("GET", "/", test::answer(200, "{}"));
    tls.on("POST", "/in", test::answer(200, "{}"));
    std::map<std::string, std::string> env = kind.env(tls.url(), api.url());
    env.merge(trustEnv(trust));
    RunResult r = runWith(kind.args(tls.url()), env);
    const bool trusted = trust != Trust::None;
    EXPECT_EQ(tls.requests().size(), trusted ? 1u : 0u) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find(kUntrusted) != std::string::npos, !trusted) << r.out << r.err;
  }
}

// A proxy stand-in answers every CONNECT with 404; NO_PROXY sends the connection
// direct, where nothing listens.
TEST_P(EveryConnection, GoesThroughTheProxyUnlessNoProxyCoversTheHost) {
  const ConnectionKind& kind = GetParam();
  FakeServer api;
  api.on("GET", "/v2/agent/A/webhooks", test::answer(200, "{}"));
  const std::string hostPort = proxiedHost(FakeServer::unusedPort());
  for (bool covered : {false, true}) {
    SCOPED_TRACE(covered ? "covered" : "not covered");
    testsupport::ResettingServer proxy;
    std::map<std::string, std::string> env = kind.env("https://" + hostPort, api.url());
    env["HTTPS_PROXY"] = proxy.url();
    if (covered) env["NO_PROXY"] = "*.velmora.localhost";
    RunResult r = runWith(kind.args("https://" + hostPort), env);
    const std::vector<testsupport::RawRequest> seen = proxy.requests();
    EXPECT_EQ(seen.empty(), covered) << r.out << r.err;
    for (const auto& request : seen) EXPECT_EQ(request.method + " " + request.path, "CONNECT " + hostPort);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryConnection,
    ::testing::Values(
        ConnectionKind{"doctor_probe", [](const std::string&) { return std::vector<std::string>{"doctor"}; },
                       [](const std::string& tls, const std::string&) {
                         return std::map<std::string, std::string>{{"VELMORA_BASE_URL", tls}};
                       }},
        ConnectionKind{"webhook_delivery",
                       [](const std::string& tls) {
                         return std::vector<std::string>{"agent", "webhooks",  "get",
                                                         "A",     "--deliver", "webhook:" + tls + "/in"};
                       },
                       [](const std::string&, const std::string& api) { return serviceEnv(api); }},
        ConnectionKind{"feedback_post",
                       [](const std::string&) {
                         return std::vector<std::string>{"feedback", "hi", "--send"};
                       },
                       [](const std::string& tls, const std::string&) {
                         return std::map<std::string, std::string>{{"VELMORA_FEEDBACK_ENDPOINT", tls + "/in"}};
                       }}));

// A proxy reached over HTTPS is vouched for by the same roots as the service. The
// fake server cannot open tunnels: once trusted, it refuses the CONNECT.
TEST(TrustedRoots, HoldForAProxyReachedOverTLS) {
  for (Trust trust : {Trust::None, Trust::File, Trust::Dir}) {
    SCOPED_TRACE(nameOf(trust));
    FakeServer proxy(pki().loopback);
    const std::string nowhere = "https://" + proxiedHost(FakeServer::unusedPort());
    std::map<std::string, std::string> env = serviceEnv(nowhere);
    env["HTTPS_PROXY"] = proxy.url();
    env.merge(trustEnv(trust));
    RunResult r = runWith({"agent", "webhooks", "get", "A"}, env);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    const bool trusted = trust != Trust::None;
    EXPECT_EQ(r.err.find(kUntrusted) == std::string::npos, trusted) << r.err;
    EXPECT_EQ(r.err.find("CONNECT tunnel failed") != std::string::npos, trusted) << r.err;
  }
}

// A proxy stand-in records the first request of each connection and answers 404.
// A request it does not see went direct, and was refused.
TEST(Proxies, NoProxyDecidesWhichHostsGoDirect) {
  struct Case {
    std::string scheme;
    std::map<std::string, std::string> env;  // besides the proxy's variable
    bool proxied;
  };
  const int port = FakeServer::unusedPort();
  const std::string hostPort = proxiedHost(port);
  const std::string otherPort = std::to_string(port == 65535 ? 1 : port + 1);
  const Case cases[] = {
      {"https", {}, true},
      {"https", {{"NO_PROXY", "*"}}, false},
      {"https", {{"no_proxy", " * "}}, false},
      {"https", {{"NO_PROXY", "corp.example, *"}}, false},
      {"http", {}, true},
      {"http", {{"NO_PROXY", "*"}}, false},
      // A name covers itself and its subdomains, at a dot, in any case.
      {"https", {{"NO_PROXY", "velmora.localhost"}}, false},
      {"https", {{"NO_PROXY", "API.Velmora.localhost"}}, false},
      {"https", {{"NO_PROXY", "pi.velmora.localhost"}}, true},
      // ".name" and "*.name" cover the subdomains only.
      {"https", {{"NO_PROXY", ".velmora.localhost"}}, false},
      {"https", {{"NO_PROXY", "*.velmora.localhost"}}, false},
      {"http", {{"NO_PROXY", "*.velmora.localhost"}}, false},
      {"https", {{"NO_PROXY", ".api.velmora.localhost"}}, true},
      {"https", {{"NO_PROXY", "*.api.velmora.localhost"}}, true},
      // name:port covers that port only.
      {"https", {{"NO_PROXY", hostPort}}, false},
      {"http", {{"NO_PROXY", hostPort}}, false},
      {"https", {{"NO_PROXY", "api.velmora.localhost:" + otherPort}}, true},
      {"https", {{"NO_PROXY", "other.example, , velmora.localhost "}}, false},
      // Addresses match the host as the URL writes it, not what the name resolves to.
      {"https", {{"NO_PROXY", "127.0.0.1,127.0.0.0/8"}}, true},
      // NO_PROXY before no_proxy, which libcurl would read first if it read them.
      {"https", {{"no_proxy", "velmora.localhost"}}, false},
      {"https", {{"NO_PROXY", "other.example"}, {"no_proxy", "velmora.localhost"}}, true},
  };
  for (const Case& c : cases) {
    ::testing::Message trace;
    trace << c.scheme;
    for (const auto& [name, value] : c.env) trace << " " << name << "='" << value << "'";
    SCOPED_TRACE(trace);
    testsupport::ResettingServer proxy;
    std::map<std::string, std::string> env = serviceEnv(c.scheme + "://" + hostPort);
    env[c.scheme == "https" ? "HTTPS_PROXY" : "http_proxy"] = proxy.url();
    env.insert(c.env.begin(), c.env.end());
    RunResult r = runWith({"agent", "webhooks", "get", "A"}, env);
    const std::vector<testsupport::RawRequest> seen = proxy.requests();
    if (!c.proxied) {
      EXPECT_EQ(seen.size(), 0u);
      EXPECT_EQ(r.exitCode, 5) << r.err;
      EXPECT_NE(r.err.find("connection refused"), std::string::npos) << r.err;
      continue;
    }
    ASSERT_FALSE(seen.empty()) << r.err;
    if (c.scheme == "https") {
      EXPECT_EQ(seen[0].method + " " + seen[0].path, "CONNECT " + hostPort);
      // The token goes inside the tunnel, never in the CONNECT the proxy reads.
      EXPECT_EQ(seen[0].head.find("test-token-4821"), std::string::npos) << seen[0].head;
    } else {
      EXPECT_EQ(seen[0].method + " " + seen[0].path, "GET http://" + hostPort + "/v2/agent/A/webhooks");
    }
  }
}

// How the proxy stand-in meets a CONNECT; None: no stand-in, the case names a proxy.
enum class StandIn { None, Answers407, Closes, FallsSilent };

// A proxy's failure is named as the proxy's, by its host and port, never by the
// user and password its URL holds; a read still turns to the mirror for it. In a
// case, "PROXY" stands for the stand-in's host and port.
TEST(Proxies, FailuresNameTheProxy) {
  struct Case {
    std::string what;
    StandIn standIn;
    std::string proxyURL;  // with no stand-in; else the stand-in's, a user and password added
    std::string scheme;
    std::string want;
  };
  const std::string nothing = "127.0.0.1:" + std::to_string(FakeServer::unusedPort());
  const std::string refused = "proxyconnect tcp: dial tcp " + nothing + ": connect: connection refused";
  const Case cases[] = {
      {"refused", StandIn::None, "http://user:s3cret@" + nothing, "https", refused},
      {"refused, plain http", StandIn::None, "http://user:s3cret@" + nothing, "http", refused},
      {"unresolvable", StandIn::None, "http://user:s3cret@badproxy.invalid:3128", "https",
       "proxyconnect tcp: dial tcp: lookup badproxy.invalid: no such host"},
      {"unknown scheme", StandIn::None, "htp://user:s3cret@" + nothing, "https",
       "proxyconnect tcp " + nothing + ": Unsupported proxy scheme for 'htp://" + nothing + "'"},
      {"407", StandIn::Answers407, "", "https", "proxyconnect tcp PROXY: CONNECT tunnel failed, response 407"},
      {"closes", StandIn::Closes, "", "https", "proxyconnect tcp PROXY: Proxy CONNECT aborted"},
      {"silent", StandIn::FallsSilent, "", "https", "proxyconnect tcp PROXY: i/o timeout"},
  };
  const std::string hostPort = proxiedHost(FakeServer::unusedPort());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ResettingServer proxy(c.standIn == StandIn::Closes        ? testsupport::Drop::Close
                                       : c.standIn == StandIn::FallsSilent ? testsupport::Drop::Silence
                                                                           : testsupport::Drop::Reset);
    proxy.on("CONNECT", hostPort, 407, "", "Proxy Authentication Required");
    if (c.standIn == StandIn::Closes || c.standIn == StandIn::FallsSilent) proxy.drop("CONNECT", hostPort);
    const std::string standIn = proxy.url().substr(proxy.url().find("//") + 2);
    std::map<std::string, std::string> env = serviceEnv(c.scheme + "://" + hostPort);
    env[c.scheme == "https" ? "HTTPS_PROXY" : "http_proxy"] =
        c.standIn == StandIn::None ? c.proxyURL : "http://user:s3cret@" + standIn;
    const std::string timeout = c.standIn == StandIn::FallsSilent ? "100ms" : "10s";
    RunResult r = runWith({"--timeout", timeout, "agent", "webhooks", "get", "A"}, env);
    std::string want = c.want;
    if (const size_t at = want.find("PROXY"); at != std::string::npos) want.replace(at, 5, standIn);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_TRUE(r.err.starts_with("Error: API unreachable and no local data.")) << r.err;
    EXPECT_NE(r.err.find("Original error: GET /v2/agent/A/webhooks: " + want + "\n"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("user:"), std::string::npos) << r.err;
  }
}

// A read that falls back to the mirror because the proxy failed says so at a
// terminal, and its JSON keeps the reason's token.
TEST(Proxies, AFallbackToTheMirrorNamesTheProxy) {
  FakeServer service;
  service.on("GET", "/v2/agent/A", test::answer(200, R"({"id":"A","name":"kept"})"));
  test::TempDir home;
  const std::string url = "http://" + proxiedHost(service.port());
  test::RunOptions options;
  options.env = serviceEnv(url);
  options.home = home.path();
  ASSERT_EQ(test::runBinary({"agent", "get", "A"}, options).exitCode, 0);  // written through to the mirror

  const std::string nothing = "127.0.0.1:" + std::to_string(FakeServer::unusedPort());
  options.env["http_proxy"] = "http://user:s3cret@" + nothing;
  options.stdoutKind = test::StdoutKind::Terminal;
  RunResult atTerminal = test::runBinary({"agent", "get", "A", "--no-cache"}, options);
  EXPECT_EQ(atTerminal.exitCode, 0) << atTerminal.err;
  EXPECT_NE(atTerminal.err.find("Proxy " + nothing + " unreachable. 0 results (cached, synced unknown)\n"),
            std::string::npos)
      << atTerminal.err << "\n"
      << atTerminal.out;
  options.stdoutKind = test::StdoutKind::Pipe;
  RunResult piped = test::runBinary({"agent", "get", "A", "--no-cache"}, options);
  EXPECT_NE(piped.out.find(R"("reason": "api_unreachable")"), std::string::npos) << piped.out << piped.err;
  EXPECT_EQ((atTerminal.err + piped.out + piped.err).find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace vl
