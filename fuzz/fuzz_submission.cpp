// Fuzzing what the scoreboard server reads from a stranger: any bytes as the
// body of a submission, and the recording inside a body that parses checked
// against the board's rules, as the server does before any replay. Neither
// crashes nor hangs; a body taken keeps to the name and device rules, and a
// recording that passes keeps to the board's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "daily_rules.h"
#include "platform/internal/replay.h"
#include "platform/log.h"
#include "scores/rules.h"
#include "submission.h"
#include "verify.h"

using namespace rundown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        rd::Log::setEcho(false);
        return true;
    }();
    (void)quiet;
    const std::string body(reinterpret_cast<const char*>(data), size);
    // The body as it comes, and the same bytes as a bare recording.
    server::Submission s;
    std::string why;
    std::string recording = body;
    if (server::parseSubmission(body, s, why)) {
        if (!scores::validName(s.name) || !scores::validDeviceId(s.device) || s.recording.empty()) std::abort();
        recording = s.recording;
    }
    server::VerifyConfig config;
    config.dayOf = server::dailyDayOf;
    rd::Recording rec;
    int day = -1;
    server::Verdict refusal;
    const int today = 20000;
    if (server::checkRecording(recording, today, config, rec, day, refusal)) {
        if (rec.lastFrame > scores::kMaxFrames || day > today || day < today - config.daysBack) std::abort();
        for (const auto& [frame, list] : rec.events)
            if (list.size() > scores::kMaxEventsInFrame) std::abort();
    } else if (refusal.ranked || refusal.reason.empty()) {
        std::abort();
    }
    return 0;
}
