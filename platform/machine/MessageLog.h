// The machine's message log, "<machine>/messages.log": the console messages
// sent to the machine's users, and the platform's own reports of problems
// with the machine's state. Internal to the platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kw {

// Appends one record (UTF-8 title and text). False, with errno set, when the
// whole record could not be written; nothing of it is then left in the log.
bool AppendMessageLog(const std::string& title, const std::string& text);
// Every record, in order.
std::vector<std::pair<std::string, std::string>> ReadMessageLog();
void ClearMessageLog();

// Tells the people who look after the machine about a problem with its
// state: one line on standard error and a record in the message log.
void ReportMachineProblem(const std::string& text);

}  // namespace kw
