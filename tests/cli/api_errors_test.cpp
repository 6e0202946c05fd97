/*
 * Tests how classifyAPIError and classifyDeleteError turn errors into cliError exit codes, hints
 * and no-op notices, and how newClient builds a client from rootFlags. The fixture hands both
 * functions its own flags and two captured streams. Several tests change asJSON, idempotent or
 * ignoreMissing between calls, so each expectation depends on the calls made before it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/api_errors.h"
#include "cli/client_factory.h"
#include "cli/errors.h"
#include "client/client.h"
#include "cliutil/text.h"
#include "support/api_error.h"
#include "support/fake_env.h"
#include "text/quote.h"

namespace vl::cli {
namespace {

// Builds an error for the fixed path /v2/agent/a1 through testsupport::apiError, so every expected
// message names that path.
Error agentError(int status, std::string body, std::string method = "GET") {
  return testsupport::apiError(status, std::move(body), std::move(method), "/v2/agent/a1");
}

// -1 marks an error that carries no cliError.
int codeOf(const Error& err) {
  const auto* c = err.as<cliError>();
  return c ? c->code : -1;
}

// The auth setup lines that every auth hint ends with.
constexpr std::string_view kSetOneOf =
    "      Set one of: export VELMORA_API_TOKEN=\"your-token-here\" or export VELMORA_BEARER_AUTH=\"your-token-here\"\n"
    "      Run 'velmora-il-cli doctor' to check auth status.";

class ApiErrorsTest : public ::testing::Test {
 protected:
  noopStreams streams() { return noopStreams{out, err}; }
  Error classify(const Error& e) { return classifyAPIError(e, &flags, streams()); }
  Error classifyDelete(const Error& e) { return classifyDeleteError(e, &flags, streams()); }

  rootFlags flags;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ApiErrorsTest, StatusesPickExitCodesAndHints) {
  struct Case {
    Error input;
    int code;
    // A table of exit codes: 401 and 403 give 4, 404 gives 3, 429 gives 7, and other statuses and
    // errors without a status give 5.
    std::string hint;  // what follows the original message, "" for none
  } cases[] = {
      {agentError(401, "{}"), 4, "\nhint: check your token.\n" + std::string(kSetOneOf)},
      {agentError(403, "{}"), 4,
       "\nhint: permission denied. Your credentials are valid but lack access to this resource.\n"
       "      Check that your credentials have the required permissions and match the API's expected auth scheme.\n" +
           std::string(kSetOneOf)},
      {agentError(404, "{}"), 3, "\nhint: resource not found. Run the 'list' command to see available items"},
      {agentError(429, "{}"), 7, ""},
      {agentError(400, R"({"error":"bad field"})"), 5, ""},
      {agentError(500, "{}"), 5, ""},
      // A text that names a status is not an answer that carried one.
      {Error::make("GET /x returned HTTP 404: gone"), 5, ""},
      {Error::make("dial tcp: connection refused"), 5, ""},
      {client::authPlaceholderCredentialErrorWithSetup(nullptr, "x"), 4, ""},
      // The status decides, not the words of the body.
      {agentError(500, "upstream said HTTP 401"), 5, ""},
      {agentError(404, "upstream said HTTP 429"), 3,
       "\nhint: resource not found. Run the 'list' command to see available items"},
  };
  for (const auto& tc : cases) {
    const Error got = classify(tc.input);
    EXPECT_EQ(codeOf(got), tc.code) << tc.input.message();
    // The hint is appended to the original message, which stays whole.
    EXPECT_EQ(got.message(), tc.input.message() + tc.hint);
    // The result must still match the input, so callers can keep testing for the original error.
    EXPECT_TRUE(got.is(tc.input));
  }
  // Classification alone writes nothing to either stream.
  EXPECT_TRUE(out.str().empty());
  EXPECT_TRUE(err.str().empty());
}

TEST_F(ApiErrorsTest, AuthenticationLikeBadRequestsGetTheSanitisedResponse) {
  const Error input = agentError(400, R"({"error":"invalid api_key: 100% wrong"})");
  const Error got = classify(input);
  EXPECT_EQ(codeOf(got), 4);
  EXPECT_EQ(got.message(),
            input.message() +
                "\nhint: the API rejected the request — this usually means auth is missing or invalid.\n" +
                std::string(kSetOneOf) + "\n      Response: " + cliutil::SanitizeErrorBody(input.message()));
  // The percent sign in the body reaches the message as written.
  EXPECT_NE(got.message().find("100%"), std::string::npos);
}

// The control characters a body may hold: C0 and DEL.
std::string controlCharacters() {
  // 32 C0 controls plus DEL, 33 characters in all.
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  return controls + '\x7f';
}

std::string replaceEach(std::string s, char marker, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that contains the marker is not
  // replaced again.
  for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + with.size())) {
    s.replace(at, 1, with);
  }
  return s;
}

// The text after the last newline; with no newline, rfind's npos plus one is 0 and the whole
// message is returned.
std::string lastLine(const Error& err) { return err.message().substr(err.message().rfind('\n') + 1); }

// Each redaction rule with a control character beside or inside the secret: the
// rule reads the body as the service sent it, and the line shows the control escaped.
TEST_F(ApiErrorsTest, TheResponseLineRedactsTheBodyAsSentThenEscapesIt) {
  struct Rule {
    std::string body;   // "%" stands for the separator
    std::string shown;  // after "Response: ", "%" standing for the separator escaped
    std::string separators;
  };
  const Rule rules[] = {
      {"bad token%sk-abcd1234EFGH%end", "bad token%[REDACTED]%end", controlCharacters()},
      {"bad token%sk_live_abc123%end", "bad token%[REDACTED]%end", controlCharacters()},
      // The white space the bearer rule takes between the word and the token.
      {"bad token%Authorization: Bearer%tok.en_9-Z%end", "bad token%Authorization: [REDACTED]%end", "\t\n\f\r"},
      {"bad token%api_key=abc.1_2-3%end", "bad token%api_[REDACTED]%end", controlCharacters()},
      {"bad token%token=abc.1_2-3%end", "bad token%[REDACTED]%end", controlCharacters()},
  };
  for (const Rule& rule : rules) {
    // Each rule runs once for each of its separators, with the raw control in the body and its
    // escaped form in the expected line.
    for (char separator : rule.separators) {
      const std::string escaped = text::escapeControls(std::string(1, separator));
      SCOPED_TRACE(rule.body + " with " + escaped);
      const Error got = classify(agentError(400, replaceEach(rule.body, '%', std::string(1, separator))));
      EXPECT_EQ(codeOf(got), 4);
      EXPECT_EQ(lastLine(got),
                "      Response: GET /v2/agent/a1 returned HTTP 400: " + replaceEach(rule.shown, '%', escaped));
    }
  }
  // A caller's context around the error stays in the line.
  const Error wrapped = Error::context("reading alerts", agentError(400, "bad token Bearer\tsecret1"));
  // A context prefix added by the caller still appears in the response line, and the secret is
  // redacted.
  EXPECT_EQ(lastLine(classify(wrapped)),
            "      Response: reading alerts: GET /v2/agent/a1 returned HTTP 400: bad token [REDACTED]");
}

TEST_F(ApiErrorsTest, AControlBesideAnAuthWordStillMarksAnAuthFailure) {
  for (char c : controlCharacters()) {
    SCOPED_TRACE(static_cast<int>(c));
    // A control character between the words must not stop the body from counting as an auth
    // failure (code 4).
    EXPECT_EQ(codeOf(classify(agentError(400, std::string("invalid") + c + "token"))), 4);
    EXPECT_EQ(codeOf(classify(agentError(400, std::string("not") + c + "unauthorized"))), 4);
  }
}

TEST_F(ApiErrorsTest, AnExistingExitCodeIsKept) {
  // The error already carries exit code 6, which classification keeps even though the message
  // mentions HTTP 404.
  const Error partial = partialFailureErr(Error::make("POST /x returned HTTP 404: partial"));
  EXPECT_EQ(codeOf(classify(partial)), 6);
}

TEST_F(ApiErrorsTest, ConflictsAreErrorsOrNoOps) {
  // 409 is a plain failure (5) until idempotent is set. With asJSON the error is written to out as
  // JSON, with <, > and & escaped.
  const Error conflict = agentError(409, R"({"msg":"<dup> & HTTP 404"})", "POST");
  Error got = classify(conflict);
  EXPECT_EQ(codeOf(got), 5);
  EXPECT_TRUE(out.str().empty());

  flags.asJSON = true;
  got = classify(conflict);
  EXPECT_EQ(codeOf(got), 5);
  EXPECT_EQ(out.str(),
            R"({"code":5,"error":"POST /v2/agent/a1 returned HTTP 409: {\"msg\":\"\u003cdup\u003e \u0026 HTTP 404\"}"})"
            "\n");

  // out is cleared between steps so each expectation sees only the latest call.
  out.str("");
  flags.idempotent = true;
  EXPECT_TRUE(classify(conflict).ok());
  EXPECT_EQ(out.str(), "{\"status\":\"noop\",\"reason\":\"already_exists\"}\n");

  out.str("");
  flags.asJSON = false;
  // Without asJSON the no-op notice goes to err as text, not to out.
  EXPECT_TRUE(classify(conflict).ok());
  EXPECT_EQ(err.str(), "already exists (no-op)\n");
  EXPECT_TRUE(out.str().empty());
}

TEST_F(ApiErrorsTest, ABodyNeverTurnsAFailureIntoANoOp) {
  flags.idempotent = true;
  flags.ignoreMissing = true;
  // Only the status can make a no-op; bodies naming 409 or 404 do not.
  EXPECT_EQ(codeOf(classify(agentError(500, "conflict: HTTP 409"))), 5);
  EXPECT_EQ(codeOf(classifyDelete(agentError(502, "HTTP 404 upstream"))), 5);
  EXPECT_TRUE(out.str().empty());
  EXPECT_TRUE(err.str().empty());
}

TEST_F(ApiErrorsTest, DeletesOfMissingTargetsAreNoOpsOnlyWhenAsked) {
  const Error gone = agentError(404, "{}", "DELETE");
  EXPECT_EQ(codeOf(classifyDelete(gone)), 3);
  flags.ignoreMissing = true;
  EXPECT_TRUE(classifyDelete(gone).ok());
  EXPECT_EQ(err.str(), "already deleted (no-op)\n");
  flags.asJSON = true;
  EXPECT_TRUE(classifyDelete(gone).ok());
  EXPECT_EQ(out.str(), "{\"status\":\"noop\",\"reason\":\"already_deleted\"}\n");
  // With null flags a missing target is still a cliError.
  EXPECT_TRUE(classifyDeleteError(gone, nullptr, streams()).as<cliError>());
}

class NewClientTest : public ::testing::Test {
 protected:
  // Gives each test its own HOME in a fresh temporary directory, passed in through flags.env and
  // removed in TearDown.
  void SetUp() override {
    char tmpl[] = "/tmp/vl-newclient-XXXXXX";
    home = mkdtemp(tmpl);
    env = {{"HOME", home}};
    flags.env = test::envOf(env);
  }
  void TearDown() override { std::filesystem::remove_all(home); }
  std::string home;
  std::map<std::string, std::string> env;
  rootFlags flags;
};

TEST_F(NewClientTest, CopiesTheFlagsIntoTheClient) {
  const std::string path = home + "/config.toml";
  std::ofstream(path) << "base_url = 'http://127.0.0.1:9/api/'\n";
  flags.configPath = path;
  flags.dryRun = true;
  flags.noCache = true;
  flags.timeout = std::chrono::seconds(7);
  flags.rateLimit = 2;
  auto c = newClient(flags);
  ASSERT_TRUE(c.ok()) << c.error().message();
  // The trailing slash of base_url is dropped.
  EXPECT_EQ((*c)->BaseURL, "http://127.0.0.1:9/api");
  EXPECT_TRUE((*c)->DryRun);
  EXPECT_TRUE((*c)->NoCache);
  EXPECT_EQ((*c)->ConfiguredTimeout(), std::chrono::seconds(7));
  EXPECT_EQ((*c)->RateLimit(), 2.0);
}

TEST_F(NewClientTest, AnUnreadableConfigurationIsExitCodeTen) {
  const std::string path = home + "/config.toml";
  std::ofstream(path) << "base_url = [\n";
  flags.configPath = path;
  auto c = newClient(flags);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(codeOf(c.error()), 10);
  // The exit code is added without changing the message of the underlying error.
  EXPECT_EQ(c.error().message(), c.error().unwrap().message());
}

}  // namespace
}  // namespace vl::cli
