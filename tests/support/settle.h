#pragma once

// Letting asynchronous work reach its end in a test without sleeping on a guess: the event loop
// runs (queued calls, database answers, coroutine resumptions) until a condition holds, or for
// a fixed number of rounds. A ledger's own settle (TestLedger) also waits for its database
// thread in every round.

#include <functional>

namespace kp::test {

/// The time a test waits for one condition; generous, as the test programs run side by side.
inline constexpr int kSettleTimeLimitMs = 5000;

/// Runs the event loop until done() holds; false when the time limit passes first. Each round
/// first calls flush (when given), which may wait for another thread's jobs.
bool settleUntil(const std::function<bool()> &done, int timeLimitMs = kSettleTimeLimitMs,
    const std::function<void()> &flush = {});

/// Runs a fixed number of rounds of queued events (each round calls flush first when given),
/// for checks that something did not happen and for chains of queued calls a few steps deep.
void settleRounds(int rounds = 5, const std::function<void()> &flush = {});

} // namespace kp::test
