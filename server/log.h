// The server's log: one line a happening on standard error, with the time.
#pragma once

#include <string>

namespace rundown::server {
void logLine(const std::string& line);
}
