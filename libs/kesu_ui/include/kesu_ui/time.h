/*
 * Steady-clock aliases, with the gap between two points in fractional seconds.
 */
#pragma once
#include <chrono>

namespace kesu_ui {
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

inline double seconds_between(TimePoint from, TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}
}  // namespace kesu_ui
