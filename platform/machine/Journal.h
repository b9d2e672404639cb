// A piece of machine state kept as a snapshot plus a journal of changes,
// so that a write costs the size of what it changes, not of the whole state.
// Internal to the platform.
//
// Files, in the machine folder:
//   <name>.snap   header, then the snapshot in blocks
//   <name>.jrn    header, then one block per change
// The header is "KWSTATE <epoch> <check>\n"; a block is
// "B <body length> <check>\n<body>E\n". Each check is the CRC-32 of the
// header's text before it, or of the block's body, in 8 hex digits, so a
// damaged header or block is told from a good one.
//
// A block counts once its end line is there, so a writer that died half-way
// leaves a torn block at the end of the journal that nobody reads; the next
// writer cuts it off. The lock file keeps the lengths the platform last wrote
// (MachineLock::Committed), so a file found shorter than that was cut behind
// the platform's back and is damage, whether the cut fell inside a block or
// between two; so is a file of that epoch found missing. Anything else that is not a whole, good block is
// damage: it is reported (standard error and the message log), the file is
// copied aside as "<file>.damaged-<n>" before anything is rewritten, every
// good block before and after it is still read, and NeedsRewrite() asks the
// owner to write the state it could read anew (Compact).
//
// Compaction writes a new snapshot aside and renames it in, then does the
// same with an empty journal under the snapshot's new epoch. A journal whose
// epoch differs from the snapshot's is older than it (compaction stopped
// between the two renames) and is dropped.
//
// Copies of the files written aside and never renamed in (the writer was
// killed) are removed by the next rebuild: those of a process that ended,
// and empty journals of an epoch nothing refers to.
//
// Files of the older layout (a header without check, the snapshot as one
// body, blocks "B\n<body>E\n") are read as they are and rewritten in this
// layout. Every call is made under the MachineLock of the same name, and all
// but Current with its file lock held. Writes raise the lock's change count
// first, so a process that finds the count where this journal last saw it
// may use what it read without looking at the files (Current).
// Bodies are lines of encoded fields; no body line may be "B" or "E" alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Lock.h"

namespace kw {

class StateJournal {
public:
    // Applies the records of one block body; returns how many of them it
    // could not read (and left out).
    using Reader = std::function<size_t(std::string_view)>;

    explicit StateJournal(const char* name) : m_name(name) {}
    ~StateJournal();
    StateJournal(const StateJournal&) = delete;
    StateJournal& operator=(const StateJournal&) = delete;

    // True when what was read is still what the files hold: no process has
    // written them through the platform since this one last read or wrote
    // them, in this machine folder. Needs no file lock and no system call.
    bool Current(const MachineLock& lock) const;
    // Brings the caller's state up to what is on disk. When the state must
    // be rebuilt, calls reset() and then apply(body) for every block of the
    // snapshot and the journal; otherwise apply(body) for each new block
    // only. Cheap (one stat) when nothing changed.
    void Refresh(MachineLock& lock, const std::function<void()>& reset, const Reader& apply);
    // True when the files on disk should be written anew from the state that
    // was read: they were damaged, or are of the older layout.
    bool NeedsRewrite() const { return m_needsRewrite; }
    // Appends one block; false when it could not be written (the state on
    // disk is then unchanged and the next Refresh rebuilds).
    bool Append(MachineLock& lock, std::string_view body);
    // True when the journal has grown past the size of the last snapshot.
    bool WantsCompaction() const;
    // Replaces snapshot and journal by a snapshot of the given pieces of
    // state; pieces are gathered into blocks and never split, so that a
    // damaged block loses only the pieces it holds.
    bool Compact(MachineLock& lock, const std::vector<std::string>& pieces);
    // Forgets what was read, so the next Refresh rebuilds from disk.
    void Invalidate();

private:
    void Close();
    // Raises the change count before this process changes the files.
    void Changing(MachineLock& lock);
    // Records in the lock file the lengths the files now have.
    void Commit(MachineLock& lock);

    std::string m_name;
    std::string m_folder;
    uint64_t m_generation = 0;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    off_t m_applied = 0;  // bytes of the journal taken in (whole blocks)
    off_t m_snapshotSize = 0;
    bool m_needsRewrite = false;
    uint64_t m_epochId = 0;            // of the journal read; 0 when its header has no check
    uint64_t m_snapshotCommitted = 0;  // the snapshot's length when of the same epoch, else 0
    uint64_t m_seen = 0;  // the lock's change count when the files were last read or written
};

}  // namespace kw
