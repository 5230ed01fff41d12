/*
 * Measures time without ticking. A side's stored time stays unchanged while its clock runs, and
 * the current stretch is subtracted whenever the time is read. Both run and moveMade go through
 * stop, which charges that stretch to the running side before a new start time is taken.
 */
#include "gui/GameClock.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "chess/search/TimeAllocation.hpp"

namespace gui {

GameClock::GameClock(Source s) : source(std::move(s)) {
    // Calling an empty function would throw, so a default is put in; the steady clock ignores
    // changes to the system time.
    if (!source)
        source = [] {
            using namespace std::chrono;
            return static_cast<int64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
}

void GameClock::reset(int64_t base, int64_t inc) {
    baseMs = base;
    incMs = inc;
    left[0] = left[1] = base;
    runningSide = -1;
}

void GameClock::stop() {
    if (runningSide >= 0)
        left[runningSide] -= now() - since;
    runningSide = -1;
}

void GameClock::run(bool white) {
    stop();
    runningSide = white ? 0 : 1;
    since = now();
}

void GameClock::moveMade(bool moverWhite) {
    // The stretch is charged before the increment is added: 5000 ms left, 3000 used and 2000 added
    // leave 4000.
    stop();
    left[moverWhite ? 0 : 1] += incMs;
    run(!moverWhite);
}

int64_t GameClock::remaining(bool white) const {
    const int side = white ? 0 : 1;
    return left[side] - (runningSide == side ? now() - since : 0);
}

int GameClock::computerTimeLimit(bool white) const {
    // No moves-to-go: a game with an increment has no further control.
    return chess::TimeAllocation::moveTime(remaining(white), incMs, 0);
}

std::string GameClock::format(int64_t ms) {
    char buf[32];
    const bool negative = ms < 0;
    const int64_t a = negative ? -ms : ms;
    const int64_t s = a / 1000;
    // Tenths are cut, not rounded, so 9999 shows as 0:09.9; -500 shows as -0:00.
    if (!negative && a < 10000)
        std::snprintf(buf, sizeof(buf), "%lld:%02lld.%lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60), static_cast<long long>(a % 1000 / 100));
    else if (s >= 3600)
        std::snprintf(buf, sizeof(buf), "%s%lld:%02lld:%02lld", negative ? "-" : "", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof(buf), "%s%lld:%02lld", negative ? "-" : "", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return buf;
}

} // namespace gui
