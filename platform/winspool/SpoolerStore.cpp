/*
 * Keeps the machine's printers, with their forms and jobs, in one process-wide cache and persists
 * it as tab-separated text records through a StateJournal. The cache holds two copies: live, which
 * readers and transactions see and change, and saved, which matches what the snapshot and journal
 * hold. Refresh brings both up to date under the machine lock. Commit diffs saved against live
 * into records, appends them and replays them onto saved. It falls back to compacting the whole
 * serialized state when the diff cannot express the change or the journal wants compaction. Jobs
 * whose process no longer exists are dropped before anything is read or changed.
 */
#include "winspool/SpoolerStore.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "machine/Journal.h"
#include "winspool.h"

namespace kw {

namespace {

struct State {
    std::vector<SpoolPrinter> printers;
    // The id NextJobId hands out next; a fresh state starts at 1.
    DWORD nextJob = 1;
};

struct Cache {
    State live;   // what transactions read and change
    State saved;  // what the snapshot and journal hold
    StateJournal journal{"spooler"};
};

Cache& TheCache()
{
    // Allocated once and never deleted, so the cache stays usable while other static objects are
    // being destroyed.
    static Cache* c = new Cache();
    return *c;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    // Splits on every tab and keeps empty fields, so the result always has at least one element:
    // "" gives one empty field, and "a\t" gives "a" and "".
    std::vector<std::string_view> f;
    size_t pos = 0;
    for (;;) {
        size_t t = line.find('\t', pos);
        f.push_back(line.substr(pos, t == std::string_view::npos ? std::string_view::npos : t - pos));
        if (t == std::string_view::npos) break;
        pos = t + 1;
    }
    return f;
}

// A whole decimal field within [lo, hi] (a sign only where lo is negative).
bool Number(std::string_view field, long long lo, long long hi, long long& out)
{
    // A sign is accepted only when the range allows negatives, so "-1" for a DWORD field fails on
    // the non-digit '-'.
    bool negative = !field.empty() && field[0] == '-' && lo < 0;
    if (negative) field.remove_prefix(1);
    // At most ten digits are read, which keeps v far from long long overflow; the range test then
    // rejects 4294967296 for a DWORD.
    if (field.empty() || field.size() > 10) return false;
    long long v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = negative ? -v : v;
    return out >= lo && out <= hi;
}

template <typename T> bool Field(std::string_view field, T& out)
{
    // Limited to integral types of at most four bytes, so every min and max fits in ten digits;
    // for a WORD the accepted range is 0..65535.
    static_assert(std::is_integral_v<T> && sizeof(T) <= 4);
    long long v = 0;
    if (!Number(field, (long long)std::numeric_limits<T>::min(), (long long)std::numeric_limits<T>::max(), v))
        return false;
    out = (T)v;
    return true;
}

bool Same(const SpoolForm& a, const SpoolForm& b)
{
    return a.name == b.name && a.flags == b.flags && a.cx == b.cx && a.cy == b.cy && a.left == b.left &&
           a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Same(const SpoolJob& a, const SpoolJob& b)
{
    // The submission time is compared byte for byte across the whole SYSTEMTIME.
    return a.id == b.id && a.document == b.document && a.status == b.status && a.pid == b.pid &&
           a.size == b.size && memcmp(&a.submitted, &b.submitted, sizeof a.submitted) == 0;
}

bool SameHeader(const SpoolPrinter& a, const SpoolPrinter& b)
{
    // Compares everything but forms and jobs, which Diff handles item by item; a printer whose
    // header alone changed gets only a P record.
    return a.name == b.name && a.driver == b.driver && a.port == b.port && a.attributes == b.attributes &&
           a.connection == b.connection && a.server == b.server;
}

template <typename T, typename Eq>
bool SameList(const std::vector<T>& a, const std::vector<T>& b, Eq eq)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!eq(a[i], b[i])) return false;
    return true;
}

bool Same(const State& a, const State& b)
{
    // Order matters: the same printers, forms or jobs in another order are not the same, and
    // Commit relies on this to detect a change the records could not carry.
    if (a.nextJob != b.nextJob || a.printers.size() != b.printers.size()) return false;
    for (size_t i = 0; i < a.printers.size(); ++i) {
        const SpoolPrinter &p = a.printers[i], &q = b.printers[i];
        if (!SameHeader(p, q) || !SameList(p.forms, q.forms, [](auto& x, auto& y) { return Same(x, y); }) ||
            !SameList(p.jobs, q.jobs, [](auto& x, auto& y) { return Same(x, y); }))
            return false;
    }
    return true;
}

// One line per record. A printer's forms and jobs follow the printer they
// belong to by name, so each can be written on its own:
//   N next job id | P printer | X printer removed
//   F form (added or changed) | G form removed | J job | Q job removed
void PrinterLine(const SpoolPrinter& p, std::string& out)
{
    // Text fields go through PercentEncode and come back through PercentDecode; connection is
    // written as 0 or 1, the only values ApplyRecord accepts.
    out += "P\t" + PercentEncode(p.name) + "\t" + PercentEncode(p.driver) + "\t" + PercentEncode(p.port) + "\t" + std::to_string(p.attributes) +
           "\t" + (p.connection ? "1" : "0") + "\t" + PercentEncode(p.server) + "\n";
}

void FormLine(const std::string& printer, const SpoolForm& f, std::string& out)
{
    // printer arrives already encoded, so one encoding serves all of a printer's forms and jobs;
    // ten fields, the count ApplyRecord requires for F.
    out += "F\t" + printer + "\t" + PercentEncode(f.name) + "\t" + std::to_string(f.flags) + "\t" + std::to_string(f.cx) +
           "\t" + std::to_string(f.cy) + "\t" + std::to_string(f.left) + "\t" + std::to_string(f.top) + "\t" +
           std::to_string(f.right) + "\t" + std::to_string(f.bottom) + "\n";
}

void JobLine(const std::string& printer, const SpoolJob& j, std::string& out)
{
    out += "J\t" + printer + "\t" + std::to_string(j.id) + "\t" + PercentEncode(j.document) + "\t" + std::to_string(j.status) +
           "\t" + std::to_string(j.pid) + "\t" + std::to_string(j.size);
    // The seven WORDs of submitted from wYear on are written in memory order; ApplyRecord reads
    // them back the same way from fields 7 to 13, giving 14 fields in all.
    const WORD* t = &j.submitted.wYear;
    for (int k = 0; k < 7; ++k) out += "\t" + std::to_string(t[k]);
    out += "\n";
}

void WholePrinter(const SpoolPrinter& p, std::string& out)
{
    PrinterLine(p, out);
    std::string name = PercentEncode(p.name);
    for (const auto& f : p.forms) FormLine(name, f, out);
    for (const auto& j : p.jobs) JobLine(name, j, out);
}

// The whole state: the next job id, then one piece per printer.
std::vector<std::string> Serialize(const State& s)
{
    // The N record is its own piece, then one piece per printer with its P line followed by its F
    // and J lines, so replaying the pieces in order rebuilds every list in the same order.
    std::vector<std::string> out{"N\t" + std::to_string(s.nextJob) + "\n"};
    for (const auto& p : s.printers) {
        out.emplace_back();
        WholePrinter(p, out.back());
    }
    return out;
}

SpoolPrinter* PrinterNamed(State& s, std::u16string_view name)
{
    // Exact match, unlike the case-insensitive Find of reader and transaction, because records key
    // printers by their stored name.
    for (auto& p : s.printers)
        if (p.name == name) return &p;
    return nullptr;
}

template <typename T, typename K>
T* Keyed(std::vector<T>& list, K key, const T& like)
{
    // Returns the first item whose key equals that of like: forms by name, jobs by id.
    for (auto& x : list)
        if (key(x) == key(like)) return &x;
    return nullptr;
}

// One record; false when it does not parse. Forms and jobs of a printer
// that is not there are passed over (its record was removed or lost).
bool ApplyRecord(const std::vector<std::string_view>& f, State& s)
{
    auto formKey = [](const SpoolForm& form) -> const std::u16string& { return form.name; };
    auto jobKey = [](const SpoolJob& j) { return j.id; };
    // f[0] always exists because Fields never returns an empty vector.
    if (f[0].size() != 1) return false;
    const char tag = f[0][0];
    if (tag == 'N') return f.size() == 2 && Field(f[1], s.nextJob);
    std::u16string printer;
    // Every record but N names its printer in field 1.
    if (f.size() < 2 || !PercentDecode(f[1], printer)) return false;
    if (tag == 'P') {
        SpoolPrinter p;
        p.name = printer;
        if (f.size() != 7 || !PercentDecode(f[2], p.driver) || !PercentDecode(f[3], p.port) ||
            !Field(f[4], p.attributes) || (f[5] != "0" && f[5] != "1") || !PercentDecode(f[6], p.server))
            return false;
        p.connection = f[5] == "1";
        // A P record for an existing printer replaces only the header; its forms and jobs are
        // carried over so they need not be written again.
        if (SpoolPrinter* old = PrinterNamed(s, printer)) {
            p.forms = std::move(old->forms);
            p.jobs = std::move(old->jobs);
            *old = std::move(p);
        } else {
            s.printers.push_back(std::move(p));
        }
        return true;
    }
    if (tag == 'X') {
        if (f.size() != 2) return false;
        // Removing an absent printer still counts as parsed, so replaying the same X twice is
        // harmless.
        if (SpoolPrinter* p = PrinterNamed(s, printer)) s.printers.erase(s.printers.begin() + (p - s.printers.data()));
        return true;
    }
    if (tag == 'F') {
        SpoolForm fm;
        if (f.size() != 10 || !PercentDecode(f[2], fm.name) || !Field(f[3], fm.flags) || !Field(f[4], fm.cx) ||
            !Field(f[5], fm.cy) || !Field(f[6], fm.left) || !Field(f[7], fm.top) || !Field(f[8], fm.right) ||
            !Field(f[9], fm.bottom))
            return false;
        // Fields are checked before the lookup, so a malformed record counts as refused even when
        // its printer is gone.
        if (SpoolPrinter* p = PrinterNamed(s, printer)) {
            if (SpoolForm* old = Keyed(p->forms, formKey, fm)) *old = std::move(fm);
            else p->forms.push_back(std::move(fm));
        }
        return true;
    }
    if (tag == 'G') {
        SpoolForm fm;
        if (f.size() != 3 || !PercentDecode(f[2], fm.name)) return false;
        if (SpoolPrinter* p = PrinterNamed(s, printer))
            if (SpoolForm* old = Keyed(p->forms, formKey, fm)) p->forms.erase(p->forms.begin() + (old - p->forms.data()));
        return true;
    }
    if (tag == 'J') {
        SpoolJob j;
        // Seven leading fields (tag, printer, id, document, status, pid, size) plus the seven time
        // words make 14.
        if (f.size() != 14 || !Field(f[2], j.id) || !PercentDecode(f[3], j.document) || !Field(f[4], j.status) ||
            !Field(f[5], j.pid) || !Field(f[6], j.size))
            return false;
        WORD* t = &j.submitted.wYear;
        for (size_t k = 0; k < 7; ++k)
            if (!Field(f[7 + k], t[k])) return false;
        if (SpoolPrinter* p = PrinterNamed(s, printer)) {
            if (SpoolJob* old = Keyed(p->jobs, jobKey, j)) *old = std::move(j);
            else p->jobs.push_back(std::move(j));
        }
        return true;
    }
    if (tag == 'Q') {
        SpoolJob j;
        if (f.size() != 3 || !Field(f[2], j.id)) return false;
        if (SpoolPrinter* p = PrinterNamed(s, printer))
            if (SpoolJob* old = Keyed(p->jobs, jobKey, j)) p->jobs.erase(p->jobs.begin() + (old - p->jobs.data()));
        return true;
    }
    // Any other tag is refused.
    return false;
}

// Applies the records of a text; returns how many did not parse and were
// left out.
size_t Apply(std::string_view text, State& s)
{
    size_t refused = 0;
    size_t pos = 0;
    // A trailing newline ends the loop without an extra record, while an empty line in the middle
    // counts as one refused record, since its single empty field is no tag.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (!ApplyRecord(Fields(text.substr(pos, end - pos)), s)) ++refused;
        pos = end + 1;
    }
    return refused;
}

// The records that turn list a into list b, when upserts and removals by key
// can: the items of a that b keeps must lead b in the same order, and every
// key is unique. removed(x) and put(x) write the records.
template <typename T, typename K, typename Eq, typename Removed, typename Put>
bool DiffList(const std::vector<T>& a, const std::vector<T>& b, K key, Eq same_, Removed removed, Put put)
{
    // Usual case: b keeps all of a in place and perhaps adds at the end.
    size_t same = 0;
    while (same < a.size() && same < b.size() && key(a[same]) == key(b[same])) ++same;
    // Example: keys a=[A,B] and b=[A,B,C] give same=2, so only changed items of a are put, and
    // then C.
    if (same == a.size()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!same_(a[i], b[i])) put(b[i]);
        for (size_t i = a.size(); i < b.size(); ++i) put(b[i]);
        return true;  // a key added twice is caught when the result is checked
    }
    using Key = std::decay_t<decltype(key(a.front()))>;
    // Traced with keys a=[A,B,C], b=[A,C,D]: A is at 0 and kept becomes 1; B is absent from b and
    // gets removed; C is at 1, equal to kept, so kept becomes 2; then D is put. a=[A,B], b=[B,A]
    // fails since A sits at 1 while kept is 0.
    std::unordered_map<Key, size_t> inB;
    inB.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        if (!inB.emplace(key(b[i]), i).second) return false;
    std::unordered_set<Key> inA;
    inA.reserve(a.size());
    size_t kept = 0;
    for (const T& x : a) {
        if (!inA.insert(key(x)).second) return false;
        auto at = inB.find(key(x));
        if (at == inB.end()) {
            removed(x);
            continue;
        }
        // Kept items must stay in their order from a and precede every addition, because an upsert
        // of a new key can only append.
        if (at->second != kept++) return false;
        if (!same_(x, b[at->second])) put(b[at->second]);
    }
    for (size_t i = kept; i < b.size(); ++i) put(b[i]);
    return true;
}

// The journal records from saved to live; false when they cannot say it.
bool Diff(const State& saved, const State& live, std::string& out)
{
    if (saved.nextJob != live.nextJob) out += "N\t" + std::to_string(live.nextJob) + "\n";
    auto printerKey = [](const SpoolPrinter& p) -> const std::u16string& { return p.name; };
    bool ok = true;
    // DiffList calls this for each printer in both states. It writes P only when the header
    // changed, then per-item form and job records. It always returns true so DiffList never writes
    // such a printer whole, and any failure inside reaches the result through ok.
    auto samePrinter = [&](const SpoolPrinter& p, const SpoolPrinter& q) {
        if (!SameHeader(p, q)) PrinterLine(q, out);
        std::string name = PercentEncode(q.name);
        ok = ok && DiffList(
                       p.forms, q.forms, [](const SpoolForm& f) -> const std::u16string& { return f.name; },
                       [](const SpoolForm& x, const SpoolForm& y) { return Same(x, y); },
                       [&](const SpoolForm& f) { out += "G\t" + name + "\t" + PercentEncode(f.name) + "\n"; },
                       [&](const SpoolForm& f) { FormLine(name, f, out); });
        ok = ok && DiffList(
                       p.jobs, q.jobs, [](const SpoolJob& j) { return j.id; },
                       [](const SpoolJob& x, const SpoolJob& y) { return Same(x, y); },
                       [&](const SpoolJob& j) { out += "Q\t" + name + "\t" + std::to_string(j.id) + "\n"; },
                       [&](const SpoolJob& j) { JobLine(name, j, out); });
        return true;  // the records are written here
    };
    // New printers are written whole; removed ones get X, which drops their forms and jobs on
    // replay. Records may already be in out when this returns false.
    return DiffList(
               saved.printers, live.printers, printerKey, samePrinter,
               [&](const SpoolPrinter& p) { out += "X\t" + PercentEncode(p.name) + "\n"; },
               [&](const SpoolPrinter& p) { WholePrinter(p, out); }) &&
           ok;
}

void Refresh(MachineLock& lock)
{
    Cache& c = TheCache();
    bool rebuilt = false;
    // The first callback clears saved and marks a rebuild. The second applies a block to saved,
    // and to live too unless a rebuild happened, and returns how many records were refused.
    c.journal.Refresh(
        lock,
        [&] {
            c.saved = State();
            rebuilt = true;
        },
        [&](std::string_view block) {
            size_t refused = Apply(block, c.saved);
            if (!rebuilt) Apply(block, c.live);
            return refused;
        });
    // After a rebuild live is replaced by saved as a whole.
    if (rebuilt) c.live = c.saved;
    // What could be read of damaged files is written anew.
    if (c.journal.NeedsRewrite()) c.journal.Compact(lock, Serialize(c.saved));
}

// True when a job's process ended without closing its document.
bool Orphaned(const SpoolJob& j) { return j.pid && kill((pid_t)j.pid, 0) != 0 && errno == ESRCH; }

}  // namespace

const std::vector<SpoolForm>& StandardForms()
{
    // Sizes in micrometres; the imageable area is the whole sheet.
    static const std::vector<SpoolForm> forms = [] {
        struct Row { const char16_t* name; LONG cx, cy; };
        static const Row rows[] = {
            {u"Letter", 215900, 279400},
            {u"Letter Small", 215900, 279400},
            {u"Tabloid", 279400, 431800},
            {u"Ledger", 431800, 279400},
            {u"Legal", 215900, 355600},
            {u"Statement", 139700, 215900},
            {u"Executive", 184150, 266700},
            {u"A3", 297000, 420000},
            {u"A4", 210000, 297000},
            {u"A4 Small", 210000, 297000},
            {u"A5", 148000, 210000},
            {u"B4 (JIS)", 257000, 364000},
            {u"B5 (JIS)", 182000, 257000},
            {u"Folio", 215900, 330200},
            {u"Quarto", 215000, 275000},
            {u"10x14", 254000, 355600},
            {u"11x17", 279400, 431800},
            {u"Note", 215900, 279400},
            {u"Envelope #9", 98425, 225425},
            {u"Envelope #10", 104775, 241300},
            {u"Envelope #11", 114300, 263525},
            {u"Envelope #12", 120650, 279400},
            {u"Envelope #14", 127000, 292100},
            {u"C size sheet", 431800, 558800},
            {u"D size sheet", 558800, 863600},
            {u"E size sheet", 863600, 1117600},
            {u"Envelope DL", 110000, 220000},
            {u"Envelope C5", 162000, 229000},
            {u"Envelope C3", 324000, 458000},
            {u"Envelope C4", 229000, 324000},
            {u"Envelope C6", 114000, 162000},
            {u"Envelope C65", 114000, 229000},
            {u"Envelope B4", 250000, 353000},
            {u"Envelope B5", 176000, 250000},
            {u"Envelope B6", 176000, 125000},
            {u"Envelope", 110000, 230000},
            {u"Envelope Monarch", 98425, 190500},
            {u"6 3/4 Envelope", 92075, 165100},
            {u"US Std Fanfold", 377825, 279400},
            {u"German Std Fanfold", 215900, 304800},
            {u"German Legal Fanfold", 215900, 330200},
        };
        std::vector<SpoolForm> v;
        for (const Row& r : rows) {
            SpoolForm f;
            f.name = r.name;
            f.flags = FORM_BUILTIN;
            f.cx = r.cx;
            f.cy = r.cy;
            f.right = r.cx;
            f.bottom = r.cy;
            v.push_back(f);
        }
        return v;
    }();
    return forms;
}

// The lock is deferred: while journal.Current reports the cache current nothing is locked;
// otherwise the lock is taken and the cache refreshed.
SpoolerReader::SpoolerReader() : m_lock("spooler", MachineLock::Deferred)
{
    Cache& c = TheCache();
    if (!c.journal.Current(m_lock)) {
        if (!m_lock.Take()) {
            m_error = m_lock.Error();
            return;
        }
        Refresh(m_lock);
    }
    // Jobs of processes that ended are removed, as a transaction does, before
    // anything is read.
    for (const auto& p : c.live.printers)
        for (const auto& j : p.jobs)
            if (Orphaned(j)) {
                // The transaction's constructor refreshes and removes every orphaned job, and its
                // destructor commits, so the first orphan found is enough; its error becomes the
                // reader's.
                SpoolerTransaction tx;
                m_error = tx.Error();
                return;
            }
}

const std::vector<SpoolPrinter>& SpoolerReader::Printers() const { return TheCache().live.printers; }

const SpoolPrinter* SpoolerReader::Find(std::u16string_view name) const
{
    // Case-insensitive, first match in cache order; the pointer points into the cache's vector and
    // lasts only while that vector is unchanged.
    for (const auto& p : Printers())
        if (EqualNoCase(p.name, name)) return &p;
    return nullptr;
}

// Unlike the reader, the lock is taken here and held until the transaction is destroyed.
SpoolerTransaction::SpoolerTransaction() : m_lock("spooler")
{
    if (!m_lock.Held()) {
        m_error = m_lock.Error();
        return;
    }
    // Refreshing first makes every change start from what all processes have committed.
    Refresh(m_lock);
    // Jobs of processes that ended without closing their document are gone.
    for (auto& p : TheCache().live.printers) {
        for (auto it = p.jobs.begin(); it != p.jobs.end();) {
            if (Orphaned(*it)) {
                it = p.jobs.erase(it);
                m_changed = true;
            } else {
                ++it;
            }
        }
    }
}

// Changes are saved even when the caller never calls Commit; after an explicit Commit this does
// nothing, because m_changed was reset.
SpoolerTransaction::~SpoolerTransaction() { Commit(); }

std::vector<SpoolPrinter>& SpoolerTransaction::Printers() { return TheCache().live.printers; }

SpoolPrinter* SpoolerTransaction::Find(std::u16string_view name)
{
    for (auto& p : Printers())
        if (EqualNoCase(p.name, name)) return &p;
    return nullptr;
}

DWORD SpoolerTransaction::NextJobId()
{
    m_changed = true;
    // Returns the current id and advances it, so each call yields a new id.
    return TheCache().live.nextJob++;
}

bool SpoolerTransaction::Commit()
{
    if (m_error) return false;
    if (!m_changed) return true;
    // Reset before writing, so a failed commit is not retried by the destructor.
    m_changed = false;
    Cache& c = TheCache();
    std::string body;
    if (Diff(c.saved, c.live, body)) {
        if (body.empty()) return true;
        if (!c.journal.Append(m_lock, body)) return false;  // the next transaction re-reads what is on disk
        // Replaying the written records onto saved, rather than copying live, lets the comparison
        // below catch anything the records did not carry, such as a key added twice.
        Apply(body, c.saved);
        if (Same(c.saved, c.live) && !c.journal.WantsCompaction()) return true;
    }
    // A change the records cannot say (a reordering), or a journal grown
    // past its snapshot: write the whole state anew.
    if (!c.journal.Compact(m_lock, Serialize(c.live))) {
        // Invalidate is called and saved keeps its old contents when compaction fails.
        c.journal.Invalidate();
        return false;
    }
    c.saved = c.live;
    return true;
}

}  // namespace kw
