/*
 * Checks the helpers behind credential handling. They recognise sample credentials from
 * documentation in Authorization values, including inside Basic auth after base64 decoding, and
 * build the placeholder error text. They mask credentials and their escaped forms in text and
 * errors. Strict base64, URL escaping, header-key canonicalisation and SHA-256 hex digests are
 * checked alongside.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "client/encoding.h"
#include "client/masking.h"
#include "client/placeholder.h"
#include "client/transport.h"

namespace vl::client {
namespace {

// A value counts as a placeholder when it holds an upper-case marker in angle brackets or a
// your-token-here style phrase. The marker may be quoted, padded, after token= or inside Basic
// credentials. Invalid base64 and realistic tokens do not count.
TEST(PlaceholderTest, RecognisesDocumentationSamplesOnly) {
  struct Case {
    std::string value;
    bool placeholder;
  } cases[] = {
      {"Bearer <YOUR_API_KEY>", true},
      {"\"your-token-here\"", true},
      {"Basic " + base64Encode("user:<your-token>"), true},
      {"Basic " + base64Encode("<paste-your-key>:x"), true},
      {"Bearer token=<your-key>", true},
      {"  'YOUR_TOKEN_HERE'  ", true},
      {"Bearer abc123realtoken", false},
      {"Bearer <Your_Key>", false},  // lower-case letters: not a sample marker
      {"Basic " + base64Encode("user:password"), false},
      {"Basic not-base64!", false},
      {"Bearer your-token-is-real", false},
      {"", false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(authHeaderLooksLikePlaceholderCredential(tc.value), tc.placeholder) << tc.value;
  }
  // The angle brackets need at least one character between them.
  EXPECT_TRUE(looksLikeCredentialPlaceholder("<A>"));
  EXPECT_FALSE(looksLikeCredentialPlaceholder("<>"));
}

TEST(PlaceholderTest, ErrorNamesTheConfigurationAndWrapsTheSentinel) {
  // With no configuration given, the message says config file, and the error still matches the
  // sentinel.
  Error e = authPlaceholderCredentialErrorWithSetup(nullptr, "do this");
  EXPECT_TRUE(e.is(ErrAuthPlaceholderCredential()));
  EXPECT_EQ(e.message(), "auth placeholder credential configured in config file; set a real token with: do this");
}

// The longest needle is replaced first, so Bearer abcdefgh1234 becomes a single ****1234 rather
// than Bearer ****1234. The bare token and its %20 and + spaced forms are masked too, and a
// three-byte needle leaves no tail.
TEST(MaskingTest, ReplacesLongestNeedlesFirstWithTheirLastFourBytes) {
  const auto masks = credentialMasks({"Bearer abcdefgh1234", "  ", "xyz"});
  struct Case {
    std::string text, want;
  } cases[] = {
      {"Authorization: Bearer abcdefgh1234", "Authorization: ****1234"},
      {"token abcdefgh1234 twice abcdefgh1234", "token ****1234 twice ****1234"},
      {"Bearer%20abcdefgh1234 Bearer+abcdefgh1234", "****1234 ****1234"},
      {"short xyz", "short ****"},
      {"", ""},
  };
  for (const auto& tc : cases) EXPECT_EQ(applyCredentialMasks(tc.text, masks), tc.want) << tc.text;
}

// When masking changes nothing, the original error comes back with its chain. Once the text
// changes, the result no longer matches the inner error.
TEST(MaskingTest, UnchangedErrorsKeepTheirChain) {
  const Error inner = Error::make("inner");
  const Error outer = Error::wrap("GET /x: dial failed", inner);
  const auto masks = credentialMasks({"secret-value"});
  EXPECT_TRUE(maskErrorWith(outer, masks).is(inner));
  const Error leaked = Error::wrap("echo secret-value", inner);
  const Error masked = maskErrorWith(leaked, masks);
  EXPECT_EQ(masked.message(), "echo ****alue");
  EXPECT_FALSE(masked.is(inner));
}

// The detail attached through withDetail survives masking, so the transport kind can still be
// read.
TEST(MaskingTest, AMaskedTransportFailureKeepsItsKind) {
  auto refused = std::make_shared<TransportError>();
  refused->kind = TransportKind::Refused;
  const Error masked = maskErrorWith(Error::withDetail("dial tcp secret-value.example: failed", refused),
                                     credentialMasks({"secret-value"}));
  EXPECT_EQ(masked.message(), "dial tcp ****alue.example: failed");
  ASSERT_NE(masked.as<TransportError>(), nullptr);
  EXPECT_EQ(masked.as<TransportError>()->kind, TransportKind::Refused);
}

// base64Decode rejects missing padding, non-zero unused bits (the x in dx==), padding mid-string
// and spaces. Query escaping writes a space as + while path escaping writes %20 and leaves &, =
// and @ as they are.
TEST(EncodingTest, StrictBase64AndEscapes) {
  EXPECT_EQ(base64Encode("user:pw"), "dXNlcjpwdw==");
  EXPECT_EQ(base64Decode("dXNlcjpwdw=="), "user:pw");
  for (std::string bad : {"dXNlcjpwdw", "dXNlcjpwdx==", "dX=lcjpw", "dXNl cjpw"}) {
    EXPECT_FALSE(base64Decode(bad)) << bad;
  }
  EXPECT_EQ(queryEscape("a b/c&d~"), "a+b%2Fc%26d~");
  EXPECT_EQ(pathEscape("a b/c&d=@"), "a%20b%2Fc&d=@");
  EXPECT_EQ(queryUnescape("a+b%2F"), "a b/");
  EXPECT_FALSE(queryUnescape("%zz"));
  EXPECT_FALSE(queryUnescape("%4"));
  EXPECT_EQ(pathUnescape(pathEscape("a b/c+é")), "a b/c+é");
  EXPECT_FALSE(pathUnescape("a%g0"));
  EXPECT_EQ(canonicalHeaderKey("x-ironleaf-BINARY-response"), "X-Ironleaf-Binary-Response");
}

// Cache file names are these digests: a wrong one strands every cached answer.
TEST(Encoding, Sha256HexGivesTheStandardDigests) {
  // 1000 bytes plus padding fill 16 blocks of 64 bytes.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // two blocks: the padding no longer fits in the first
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  // The input size is printed on failure because the longer inputs are unreadable in a message.
  for (const auto& [input, digest] : cases) EXPECT_EQ(sha256Hex(input), digest) << input.size();
}

}  // namespace
}  // namespace vl::client
