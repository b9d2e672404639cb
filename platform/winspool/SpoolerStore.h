// The machine's spooler: printers with their forms and jobs, persisted as
// "<machine>/spooler.snap" plus the journal "spooler.jrn" (see
// machine/Journal.h). A commit appends only the printers, forms and jobs
// that changed. Internal to the platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "windef.h"

namespace kw {

struct SpoolForm {
    std::u16string name;
    DWORD flags = 0;
    LONG cx = 0, cy = 0;
    LONG left = 0, top = 0, right = 0, bottom = 0;  // imageable area
};

struct SpoolJob {
    DWORD id = 0;
    std::u16string document;
    DWORD status = 0;
    DWORD pid = 0;
    SYSTEMTIME submitted{};
    DWORD size = 0;
};

struct SpoolPrinter {
    std::u16string name;  // a connection's full name "\\server\share"
    std::u16string driver;
    std::u16string port;
    DWORD attributes = 0;
    bool connection = false;
    std::u16string server;  // "\\server" of a connection
    std::vector<SpoolForm> forms;
    std::vector<SpoolJob> jobs;
};

// The standard forms every printer starts with (Letter first, A4 ninth).
const std::vector<SpoolForm>& StandardForms();

// Reads the spooler as every process sees it. What this process read last is
// used as it is while no process has changed the spooler since, which costs
// no system call; otherwise it is brought up to date under the file lock.
// A thread that holds a reader opens no transaction until the reader is
// gone.
class SpoolerReader {
public:
    SpoolerReader();
    // 0, or the Win32 code of why the spooler cannot be reached (reported);
    // nothing may then be read.
    DWORD Error() const { return m_error; }
    const std::vector<SpoolPrinter>& Printers() const;
    const SpoolPrinter* Find(std::u16string_view name) const;

private:
    MachineLock m_lock;
    DWORD m_error = 0;
};

// Every change runs inside a SpoolerTransaction, which holds the machine
// lock from start to end, brings the state up to date and saves it when
// changed.
class SpoolerTransaction {
public:
    SpoolerTransaction();
    ~SpoolerTransaction();
    // 0, or the Win32 code of why the spooler cannot be reached (reported);
    // nothing may then be read or changed.
    DWORD Error() const { return m_error; }
    std::vector<SpoolPrinter>& Printers();
    SpoolPrinter* Find(std::u16string_view name);
    DWORD NextJobId();
    void MarkChanged() { m_changed = true; }
    bool Commit();

private:
    MachineLock m_lock;
    DWORD m_error = 0;
    bool m_changed = false;
};

}  // namespace kw
