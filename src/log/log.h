// The diagnostic logger: one line per event on standard error.
#ifndef TALLYFOX_LOG_LOG_H_
#define TALLYFOX_LOG_LOG_H_

#include <ctime>
#include <string>
#include <string_view>

namespace diag {

// Writes "YYYY/MM/DD HH:MM:SS ERROR <message> err=<err>\n" for the current
// local time to standard error with a single write. `err` is quoted when it
// needs to be (see FormatErrorLine).
void Error(std::string_view message, std::string_view err);

// The line that Error writes, for a given local time.
std::string FormatErrorLine(const std::tm& local_time, std::string_view message,
                            std::string_view err);

}  // namespace diag

#endif  // TALLYFOX_LOG_LOG_H_
