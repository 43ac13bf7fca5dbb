#pragma once
// Progress reports to the client application over its pipe: one line of JSON
// per report, each on a connection of its own. Main thread of the updater.

namespace tolvern {

// The three report lines, each ending in a line feed (24, 28 and 25 bytes).
extern const char kReportUpdateInit[];
extern const char kReportUpdateComplete[];
extern const char kReportUpdateError[];

// Sends line (NUL-terminated; the NUL is not sent) to the client: opens the
// client's pipe, writes the line in one write and closes the connection. A
// busy or missing pipe is not waited for: the report is dropped and
// "Open NamedPipe error!" and a line end go to standard output, flushed. The
// same happens when no pipe name can be formed. The write's own result is not
// examined.
void notifyClient(const char* line);

}  // namespace tolvern
