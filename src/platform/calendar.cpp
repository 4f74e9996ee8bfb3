/*
 * Turns clock seconds into UTC day numbers, and day numbers into YYYY-MM-DD texts and back. The
 * seconds come from the current RunsSystem if there is one, otherwise from the system clock.
 * Parsing relies on the two civil-date helpers being exact inverses, because it writes the day out
 * again and compares the texts.
 */
#include "calendar.h"

#include <cstdio>
#include <ctime>

#include "internal/runs_system.h"

namespace rd::Calendar {

namespace {
// Days from a civil date and back (H. Hinnant's algorithms, proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years run from March here, so the leap day comes last: 1970-01-01 counts in year 1969 as day
    // 306, and the result is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// Reads s[at] to s[at + n - 1] unchecked, so the caller tests the length first.
bool digits(const std::string& s, size_t at, size_t n, int64_t& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}
}  // namespace

int64_t now() {
    if (RunsSystem* runs = RunsSystem::current()) return runs->calendarNow();
    return static_cast<int64_t>(std::time(nullptr));
}

int today() {
    const int64_t t = now();
    // Division truncates toward zero; the shift makes it round down, so second -1 falls on day -1,
    // not day 0.
    return static_cast<int>((t >= 0 ? t : t - kSecondsPerDay + 1) / kSecondsPerDay);
}

std::string dayText(int day) {
    int64_t y = 0, m = 0, d = 0;
    civilFromDays(day, y, m, d);
    char buf[72];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return buf;
}

// `day` is written only on success.
bool parseDay(const std::string& text, int& day) {
    int64_t y = 0, m = 0, d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, y) || !digits(text, 5, 2, m) ||
        !digits(text, 8, 2, d))
        return false;
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    const int64_t days = daysFromCivil(y, m, d);
    if (dayText(int(days)) != text) return false;  // the 31st of a 30-day month, the 29th of February of 2023
    day = int(days);
    return true;
}

}  // namespace rd::Calendar
