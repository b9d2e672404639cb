// A piece of machine state kept as a snapshot plus a journal of changes,
// so that a write costs the size of what it changes, not of the whole state.
// Internal to the platform.
//
// Files, in the machine folder:
//   <name>.snap   "KWSTATE <epoch>\n" then the snapshot body
//   <name>.jrn    "KWSTATE <epoch>\n" then blocks "B\n<body lines>E\n"
// A block is applied only once its end line is there, so a writer that died
// half-way leaves nothing visible; the next writer cuts the torn tail off.
// Compaction writes a new snapshot aside and renames it in, then does the
// same with an empty journal under the snapshot's new epoch. A journal whose
// epoch differs from the snapshot's is older than it (compaction stopped
// between the two renames) and is dropped.
//
// Every call must be made under the MachineLock of the same name. Bodies are
// lines of encoded fields; no body line may be "B" or "E" alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kw {

class StateJournal {
public:
    explicit StateJournal(const char* name) : m_name(name) {}
    ~StateJournal();
    StateJournal(const StateJournal&) = delete;
    StateJournal& operator=(const StateJournal&) = delete;

    // Brings the caller's state up to what is on disk. When the state must
    // be rebuilt, calls reset(snapshot body) (empty when there is none), then
    // apply(body) for each block; otherwise apply(body) for each new block
    // only. Cheap (one stat) when nothing changed.
    void Refresh(const std::function<void(std::string_view)>& reset,
                 const std::function<void(std::string_view)>& apply);
    // Appends one block; false when it could not be written (the state on
    // disk is then unchanged and the next Refresh rebuilds).
    bool Append(std::string_view body);
    // True when the journal has grown past the size of the last snapshot.
    bool WantsCompaction() const;
    // Replaces snapshot and journal by a snapshot of the given body.
    bool Compact(std::string_view body);
    // Forgets what was read, so the next Refresh rebuilds from disk.
    void Invalidate();

private:
    bool Open();  // (re)opens the journal, making it when missing or stale
    void Close();

    std::string m_name;
    std::string m_folder;
    uint64_t m_generation = 0;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_applied = 0;  // bytes of the journal taken in (whole blocks)
    off_t m_snapshotSize = 0;
    std::string m_epoch;
};

}  // namespace kw
