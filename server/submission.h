// Reading a submitted run: the body of POST /api/v1/runs, JSON with the
// player's name, the device id and the recording as text. Anything else in it
// (a distance the game says it reached, say) is ignored: the replay decides.
#pragma once

#include <string>

namespace rundown::server {

struct Submission {
    std::string name;
    std::string device;
    std::string recording;
};

// False with the reason, a sentence for the caller, when the body is not one.
bool parseSubmission(const std::string& body, Submission& out, std::string& error);

// Days since 1970-01-01 as YYYY-MM-DD and back; false for anything else.
std::string formatDay(int day);
bool parseDay(const std::string& text, int& day);

// Text made safe inside HTML, in an element or a quoted attribute.
std::string escapeHtml(const std::string& text);

}  // namespace rundown::server
