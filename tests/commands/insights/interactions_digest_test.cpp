// interactions digest over a small mirror: the window, the status breakdown,
// durations, transfers, the agent rows, and both output forms.
#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// Adds a six-row interaction mirror and a pinned clock to the base fixture. Each test seeds its
// own rows before its first run, because the base fixture seeds nothing.
class InteractionsDigest : public InsightsTest {
 protected:
  // Newest first, as the mirror lists them.
  void seedInteractions() {
    // The rows differ in how they spell each field. Starts come as ISO text, epoch seconds, a
    // /Date(ms)/ string or nothing, and transferAt as a time, false, null or "". There is also a
    // padded status, an empty status and a blank agentId. The expected outputs pin how each is
    // read: " resolved " keeps its own key, "" becomes unknown, and the blank id becomes
    // (unknown).
    seed({{"interactions",
           {R"({"id":"i1","agentId":"g1","agentName":"Alpha agent with a long name","status":"resolved",
                "startAt":"2025-05-14T10:00:00Z","resolvedAt":"2025-05-14T10:30:00Z","transferAt":"2025-05-14T10:10:00Z"})",
            R"({"id":"i2","agentId":"g1","agentName":"Another name","status":" resolved ","startAt":1747216800,
                "resolvedAt":"2025-05-14T09:00:00Z","transferAt":false})",
            R"({"id":"i3","agentId":"g1","status":"","resolvedAt":"2025-05-14T11:00:00Z","transferAt":null})",
            R"({"id":"i4","agentId":"g2","status":"open","startAt":"2025-05-01T00:00:00Z","transferAt":""})",
            R"({"id":"i5","agentId":"  ","status":"resolved","startAt":"2025-05-15T11:00:00Z",
                "resolvedAt":"2025-05-15T11:45:36Z"})",
            R"({"id":"i6","agentId":"g2","agentName":"Beta","status":"open","startAt":"/Date(1747220400000)/"})"}}});
  }

  FixedClock clock_{env_, testNow()};
};

TEST_F(InteractionsDigest, CountsEveryInteractionWithoutAWindow) {
  seedInteractions();
  // g1's three rows count as resolved although their statuses are resolved, " resolved " and "",
  // and each of them carries a resolvedAt. The handoff rate is 2 of 6 (i1 and i2), and the overall
  // 37.8 is (30 + 45.6) / 2, where 45.6 is i5's 45 min 36 s.
  Outcome r = run({"interactions", "digest"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Only i1 and i5 have a usable start before their resolution; false counts as
  // a transfer, null and "" do not; an agent's name is that of its first interaction.
  EXPECT_EQ(r.out, R"js({
  "total": 6,
  "statusBreakdown": {
    " resolved ": 1,
    "open": 2,
    "resolved": 2,
    "unknown": 1
  },
  "handoffRatePct": 33.33,
  "avgDurationMinutes": 37.8,
  "byAgent": [
    {
      "agentId": "g1",
      "agentName": "Alpha agent with a long name",
      "total": 3,
      "statusBreakdown": {
        " resolved ": 1,
        "resolved": 1,
        "unknown": 1
      },
      "resolved": 3,
      "transferredToHuman": 2,
      "handoffRatePct": 66.67,
      "avgDurationMinutes": 30
    },
    {
      "agentId": "g2",
      "total": 2,
      "statusBreakdown": {
        "open": 2
      },
      "resolved": 0,
      "transferredToHuman": 0,
      "handoffRatePct": 0,
      "avgDurationMinutes": 0
    },
    {
      "agentId": "(unknown)",
      "total": 1,
      "statusBreakdown": {
        "resolved": 1
      },
      "resolved": 1,
      "transferredToHuman": 0,
      "handoffRatePct": 0,
      "avgDurationMinutes": 45.6
    }
  ],
  "scannedInteractions": 6
}
)js");
}

TEST_F(InteractionsDigest, AWindowLeavesOutWhatStartedBeforeIt) {
  seedInteractions();
  // The window drops only i4, which started 2025-05-01. i3, which has no start, is still counted,
  // so the total is 5 and the handoff rate is 2 of 5 = 40.0%. g2 now shows as Beta because its
  // first remaining row is i6, and the long name is cut to fit its column.
  Outcome r = run({"interactions", "digest", "--since", "7d", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Interactions: 5   avg duration: 37.8 min   handoff rate: 40.0%\n"
            "\nBy agent:\n"
            "AGENT                    TOTAL  AVG(min)    HANDOFF%\n"
            "Alpha agent with a ...       3      30.0       66.7%\n"
            "(unknown)                    1      45.6        0.0%\n"
            "Beta                         1       0.0        0.0%\n");

  // A value with a leading space is still accepted and is echoed unchanged in since, and --select
  // keeps only the named keys.
  r = run({"interactions", "digest", "--since", " 7d", "--select", "since,total"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"since\": \" 7d\",\n  \"total\": 5\n}\n");
}

TEST_F(InteractionsDigest, AnEmptyWindowSaysHowManyWereScanned) {
  // Both rows start outside the seven-day window, so the windowed digest is empty while the scan
  // still sees them.
  seed({{"interactions", {R"({"id":"o1","startAt":"2025-01-01T00:00:00Z"})", R"({"id":"o2","startAt":1700000000})"}}});
  {
    // This block writes a row that is not a JSON object, and the handle is destroyed at the
    // block's end before any command opens the same file. The note's "among 2 synced" shows that
    // this row is not counted.
    Result<std::unique_ptr<store::Store>> s =
        store::Store::OpenWithContext(vl::Context(), mirrorPath(), cliutil::WarningWriter());
    ASSERT_TRUE(s) << s.error().message();
    ASSERT_FALSE((*s)->Upsert("interactions", "x", "\"not an object\""));
  }
  const std::string note =
      "no interactions in window among 2 synced; sync with 'velmora-il-cli sync --resources interactions' or widen "
      "--since";
  // --plain prints only the note.
  Outcome r = run({"interactions", "digest", "--since", "7d", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, note + "\n");
  // The JSON form keeps every key with zero or empty values and appends the note as the last key.
  r = run({"interactions", "digest", "--since", "7d"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"since\": \"7d\",\n  \"total\": 0,\n  \"statusBreakdown\": {},\n  \"handoffRatePct\": 0,\n"
            "  \"avgDurationMinutes\": 0,\n  \"byAgent\": [],\n  \"scannedInteractions\": 2,\n  \"note\": \"" +
                note + "\"\n}\n");
}

}  // namespace
}  // namespace vl::commands::insights
