/*
 * Tests the busy-retry loop and the context-aware sleep: which errors count as busy, the backoff
 * schedule, the deadline and cancellation. FakeTimer stands in for both the clock and the sleep,
 * so retryOnBusy runs with no real waiting. Each sleep records its length and advances the fake
 * time by it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include <sqlite3.h>

#include "store/schema.h"
#include "store/sqlite.h"

namespace vl::store {
namespace {

using namespace std::chrono_literals;

// A clock that only moves when the retry sleeps.
struct FakeTimer {
  SteadyClock::time_point now = SteadyClock::time_point() + 1h;
  std::vector<SteadyClock::duration> waits;
  bool contextEnds = false;
  RetryTimer timer() {
    return {[this] { return now; },
            [this](const Context&, SteadyClock::duration d) {
              waits.push_back(d);
              now += d;
              // Returning false reports the wait as cut short by the context, and retryOnBusy must
              // then return the context's error rather than retry.
              return !contextEnds;
            }};
  }
};

// A busy error with no connection attached; the deadline test shows its message reads "database is
// locked (5)".
const Error kBusy = sqliteError(nullptr, SQLITE_BUSY);

TEST(BusyRetry, RecognisesBusyAndLockedCodes) {
  for (int code : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_BUSY_SNAPSHOT, SQLITE_LOCKED_SHAREDCACHE}) {
    // Extended codes such as SQLITE_BUSY_SNAPSHOT count too, and wrapping the error with
    // Error::context must not hide the code.
    EXPECT_TRUE(isSQLiteBusy(Error::context("outer", sqliteError(nullptr, code)))) << code;
  }
  // SQLITE_IOERR_LOCK is an I/O error despite its name, so it is not treated as busy.
  for (int code : {SQLITE_ERROR, SQLITE_READONLY, SQLITE_IOERR_LOCK}) {
    EXPECT_FALSE(isSQLiteBusy(sqliteError(nullptr, code))) << code;
  }
  // Words alone are not SQLite's verdict.
  EXPECT_FALSE(isSQLiteBusy(Error::make("database is locked (5)")));
  EXPECT_FALSE(isSQLiteBusy(Error()));
}

TEST(BusyRetry, BacksOffUntilTheOperationSucceeds) {
  FakeTimer fake;
  int calls = 0;
  Error err = retryOnBusy(
      Context(), fake.now + 30s, "label", [&] { return ++calls < 9 ? kBusy : Error(); }, fake.timer());
  EXPECT_FALSE(err);
  EXPECT_EQ(calls, 9);
  // Trace: the first wait is 5ms and each later one doubles (5, 10, 20, 40, 80) until it caps at
  // 100ms; nine calls mean eight waits.
  std::vector<SteadyClock::duration> want{5ms, 10ms, 20ms, 40ms, 80ms, 100ms, 100ms, 100ms};
  EXPECT_EQ(fake.waits, want);
}

TEST(BusyRetry, OtherErrorsAreNotRetried) {
  FakeTimer fake;
  int calls = 0;
  Error err = retryOnBusy(
      Context(), fake.now + 30s, "label", [&] { return ++calls, Error::make("no such table: x (1)"); }, fake.timer());
  // The label prefixes the returned error even when no retry happened.
  EXPECT_EQ(err.message(), "label: no such table: x (1)");
  EXPECT_EQ(calls, 1);
}

TEST(BusyRetry, GivesUpAfterTheDeadline) {
  FakeTimer fake;
  auto start = fake.now;
  Error err = retryOnBusy(
      Context(), start + 30s, "begin migration transaction", [&] { return kBusy; }, fake.timer());
  EXPECT_EQ(err.message(),
            "begin migration transaction: timed out after 30s under SQLite contention: database is locked (5)");
  EXPECT_TRUE(err.is(kBusy));
  // The fake clock ends past the 30s deadline but by less than 200ms, so the loop stops soon after
  // the first wait that crosses it.
  EXPECT_GT(fake.now, start + 30s);
  EXPECT_LT(fake.now, start + 30s + 200ms);
}

TEST(BusyRetry, AnEndedContextStopsTheWait) {
  FakeTimer fake;
  // The fake sleep reports the context as ended, and the cancel below makes ctx agree with it.
  fake.contextEnds = true;
  Context ctx = Context().withCancel();
  ctx.cancel();
  Error err = retryOnBusy(
      ctx, fake.now + 30s, "acquiring migration connection", [&] { return kBusy; }, fake.timer());
  EXPECT_EQ(err.message(), "acquiring migration connection: context canceled");
  EXPECT_TRUE(err.is(ErrCanceled()));
}

TEST(ContextTest, SleepEndsEarlyOnCancelAndAtTheDeadline) {
  Context background;
  EXPECT_TRUE(!sleepContext(background, 1ms));
  EXPECT_FALSE(background.err());

  Context short_ = Context().withTimeout(5ms);
  auto start = SteadyClock::now();
  // sleepContext returns false when the context ends first; the 5s bound shows the 10s sleep was
  // not waited out.
  EXPECT_FALSE(!sleepContext(short_, 10s));
  EXPECT_LT(SteadyClock::now() - start, 5s);
  EXPECT_TRUE(short_.err().is(ErrDeadlineExceeded()));

  Context cancelled = Context().withCancel();
  // The copy shares the cancellation state, so cancelling it ends the original too.
  Context copy = cancelled;
  copy.cancel();
  EXPECT_FALSE(!sleepContext(cancelled, 10s));
  EXPECT_TRUE(cancelled.err().is(ErrCanceled()));
}

}  // namespace
}  // namespace vl::store
