#pragma once

// Every benchmark prints each figure beside its target with a verdict, and its program exits
// with 1 when any target was missed, so `./dev bench` fails on a slower build.
//
//   std::printf("  ratio %.2fx (target <= 1.20x) %s\n", r, kp::bench::verdict(r <= 1.2));
//   return kp::bench::exitCode();

namespace kp::bench {

/// How many targets this run missed so far.
inline int &missedTargets()
{
    static int missed = 0;
    return missed;
}

/// "ok" for a met target; "MISSED" for a missed one, which is counted.
inline const char *verdict(bool met)
{
    if (!met)
        ++missedTargets();
    return met ? "ok" : "MISSED";
}

/// A figure that could not be measured at all misses its target.
inline const char *notMeasured()
{
    ++missedTargets();
    return "MISSED (not measured)";
}

/// The program's exit code: 1 when a target was missed.
inline int exitCode()
{
    return missedTargets() > 0 ? 1 : 0;
}

} // namespace kp::bench
