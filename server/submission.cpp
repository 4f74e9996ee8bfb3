/*
 * Reads a run's JSON body into a Submission, stopping at the first rule it breaks with a sentence
 * for that rule. The day functions undo each other for years 1970 to 9999. Both count years from 1
 * March, so a leap day falls at the year's end, and 719468 is the number of days from 0000-03-01
 * to 1970-01-01.
 */
#include "submission.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "scores/rules.h"

namespace rundown::server {

bool parseSubmission(const std::string& body, Submission& out, std::string& error) {
    if (body.size() > scores::kMaxBodyBytes) {
        error = "the body is larger than " + std::to_string(scores::kMaxBodyBytes) + " bytes";
        return false;
    }
    // With exceptions off, malformed text comes back as a discarded value instead of throwing.
    nlohmann::json j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the body is not a JSON object";
        return false;
    }
    auto text = [&](const char* key, std::string& to) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) {
            error = std::string("\"") + key + "\" is missing or not a text";
            return false;
        }
        to = it->get<std::string>();
        return true;
    };
    // Stops at the first bad field, so `out` may be partly filled when this returns false.
    if (!text("name", out.name) || !text("device", out.device) || !text("run", out.recording)) return false;
    if (!scores::validName(out.name)) {
        error = "the name must be 3 to 16 letters, digits, spaces, '-' or '_', with no space at either end";
        return false;
    }
    if (!scores::validDeviceId(out.device)) {
        error = "the device id must be 32 lowercase hex digits";
        return false;
    }
    if (out.recording.empty()) {
        error = "the run is empty";
        return false;
    }
    return true;
}

// The proleptic Gregorian calendar, by the days-from-civil method.
std::string formatDay(int day) {
    long z = long(day) + 719468;
    // Division truncates toward zero, so a negative z is shifted first to round down: -1 gives era
    // -1 and doe 146096.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 0 has doy 306, so mp is 10, d is 1 and m is 1: 1970-01-01.
    const long mp = (5 * doy + 2) / 153;
    const long d = doy - (153 * mp + 2) / 5 + 1;
    const long m = mp < 10 ? mp + 3 : mp - 9;
    const long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
    return buf;
}

bool parseDay(const std::string& text, int& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // Checked before std::stol, which would otherwise accept a sign or leading spaces and throw on
    // letters.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const long y = std::stol(text.substr(0, 4)), m = std::stol(text.substr(5, 2)), d = std::stol(text.substr(8, 2));
    if (y < 1970 || m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    const long yy = m <= 2 ? y - 1 : y;
    const long era = yy / 400;
    const long yoe = yy - era * 400;
    const long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    day = int(era * 146097 + doe - 719468);
    return true;
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    // One pass over the input, so the ampersand of an entity just written is not escaped again;
    // text escaped beforehand is escaped twice.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace rundown::server
