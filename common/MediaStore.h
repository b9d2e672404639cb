// The media store: the label media that users define, kept in the registry
// under every local printer of the driver, one subkey per medium with 13
// REG_DWORD values (lengths in tenths of a millimetre).  Readers for the
// render plug-in, the UI plug-in, the media manager and the model libraries.
//
// All names are UTF-16; every name and path buffer holds 260 characters
// (MAX_PATH).  Driver names are compared as whole strings, case-sensitively.
// Nothing here shows a message or keeps state between calls.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "LabelMedia.h"

// Unit in which ReadMediaRecord and LoadDriverMedia hand back the ten lengths.
enum MediaUnit : BYTE {
    MEDIA_UNIT_MM = 0,
    MEDIA_UNIT_INCH = 1,
};

// What GetBuiltInMediaDefaults does with a name that is not built in.
enum BuiltInFallback : BYTE {
    BUILTIN_FALLBACK_NONE = 0,  // leave the record unchanged (render plug-in, media manager)
    BUILTIN_FALLBACK_4X4 = 1,   // fill it as "4X4" (the UI plug-in's version)
};

// A growable list of separately allocated 260-character names, owned by the
// list.  Zero-initialise before first use; FreeNameList frees every string
// and empties the list.
struct NameList {
    WCHAR** ppszNames;
    DWORD dwCount;
    DWORD dwCapacity;
};

// Appends a 260-character copy of the name.  FALSE when memory runs out or the
// name does not fit (the list is then unchanged).
BOOL AppendName(NameList* pList, LPCWSTR pszName);
void FreeNameList(NameList* pList);

// Exactly "2X4", "4X4", "4X6" or "6X8" (case-sensitive, whole string).
BOOL IsBuiltInMediaName(LPCWSTR pszName);

// Fills the whole record (name included) with the fixed defaults of a
// built-in medium: type 0, method 0, side margins 1.4 mm for MV-510B and
// MV-520W and 0 otherwise, gap and mark heights 3.0 mm, everything else 0.
// Another name leaves the record unchanged, or with BUILTIN_FALLBACK_4X4
// (the UI plug-in) gets the "4X4" record.
void GetBuiltInMediaDefaults(LPCWSTR pszDriverName, LPCWSTR pszMediaName,
                             LabelMediaRecord* pRecord,
                             BuiltInFallback fallback = BUILTIN_FALLBACK_NONE);

// Builds "<printers key>\<printer>\PrinterDriverData\Forms" into a
// 260-character buffer.  FALSE (buffer untouched) when the path does not fit.
BOOL BuildFormsKeyPath(LPCWSTR pszPrinterName, LPWSTR pszPath);
// Builds "<forms key path>\<medium>".  FALSE (buffer untouched) when the path
// does not fit, or when the medium name is empty or holds a backslash (it
// would name another key).
BOOL BuildMediaKeyPath(LPCWSTR pszFormsKeyPath, LPCWSTR pszMediaName, LPWSTR pszPath);

// The local printers (EnumPrintersW, PRINTER_ENUM_LOCAL, level 2: size first,
// then the data, asked again while the list grows) in a buffer to release with
// HeapFree(GetProcessHeap()).  TRUE with nullptr and 0 when there are none;
// FALSE when the enumeration or the allocation fails.
BOOL EnumLocalPrinters(PRINTER_INFO_2W** ppInfo, DWORD* pcPrinters);

// Appends the names of the subkeys of the printer's Forms key, in registry
// order; nothing when the key does not exist.  FALSE when memory runs out or
// the store cannot be read (its lock cannot be had, say); the names collected
// so far stay in the list.
BOOL ListPrinterMediaNames(LPCWSTR pszPrinterName, NameList* pList);

// Appends the names of the local printers whose driver is the given one, in
// enumeration order.  FALSE when the printers cannot be enumerated or memory
// runs out; TRUE also when none matched.
BOOL GetPrintersOfDriver(LPCWSTR pszDriverName, NameList* pPrinters);

// A local printer has exactly this name and exactly this driver.
BOOL PrinterUsesDriver(LPCWSTR pszDriverName, LPCWSTR pszPrinterName);
// A local printer has exactly this name (and, unless pszDriverName is null,
// exactly this driver).
BOOL LocalPrinterExists(LPCWSTR pszPrinterName, LPCWSTR pszDriverName = nullptr);

// Writes into pszPath the Forms key path of the first printer key, in registry
// order, that belongs to a local printer of the driver and holds a subkey
// named like the medium; returns TRUE then.  When there is none the buffer
// keeps its contents and the result is FALSE (the render plug-in and the UI
// plug-in clear it beforehand and test it for emptiness; the media manager's
// "empty means not found" is the same with the buffer cleared first).
BOOL FindMediaFormsKey(LPCWSTR pszDriverName, LPCWSTR pszMediaName, LPWSTR pszPath);
// The same with the registry's status: ERROR_SUCCESS when found,
// ERROR_FILE_NOT_FOUND when no printer holds the medium, another status when
// the store could not be read.
LONG FindMediaFormsKeyStatus(LPCWSTR pszDriverName, LPCWSTR pszMediaName, LPWSTR pszPath);

// Fills the record from the medium's key under the Forms key path, or with the
// built-in defaults for a built-in name (in millimetres whatever the unit; the
// registry is not read).  All 13 values must read as at most 4 bytes each,
// otherwise FALSE and the record is left completely unchanged.  Lengths are
// the stored signed tenths / 10; with MEDIA_UNIT_INCH (UI plug-in, media
// manager) the ten lengths are then converted by MillimetresToInches.
BOOL ReadMediaRecord(LPCWSTR pszFormsKeyPath, LPCWSTR pszDriverName,
                     LPCWSTR pszMediaName, LabelMediaRecord* pRecord,
                     MediaUnit unit = MEDIA_UNIT_MM);
// The same with the registry's status (ERROR_FILE_NOT_FOUND or
// ERROR_MORE_DATA for a medium that is missing or not whole).
LONG ReadMediaRecordStatus(LPCWSTR pszFormsKeyPath, LPCWSTR pszDriverName,
                           LPCWSTR pszMediaName, LabelMediaRecord* pRecord,
                           MediaUnit unit);

// The job's printer (its driver and its own Forms key) and DEVMODE
// dmPaperWidth in tenths of a millimetre: fills the record with the type-3
// medium of nearest width (ties keep the earlier).  FALSE when none was
// chosen (record unchanged); also FALSE, with the chosen medium in the
// record, when another medium of the printer failed to read.
BOOL FindNearestContinuousMedia(HANDLE hPrinter, SHORT nPaperWidth,
                                LabelMediaRecord* pRecord);

// The printer's level-2 information (GetPrinterW, asked again while it grows)
// in a buffer to release with HeapFree(GetProcessHeap()), or nullptr.
PRINTER_INFO_2W* GetPrinterInfo2(HANDLE hPrinter);

// The printer's level-2 information (GetPrinterW): pDriverName into the first
// buffer and, when the printer has one, pServerName into the second; each
// buffer is cleared first and either may be null.  FALSE when both are null
// or the information cannot be had.
BOOL GetPrinterDriverName(HANDLE hPrinter, LPWSTR pszDriverName, LPWSTR pszServerName);

// 0 when the names are equal ignoring case (both upper-cased in 260-character
// copies), 1 otherwise.  Media and spooler form names are compared this way.
int MediaNamesEqual(LPCWSTR pszA, LPCWSTR pszB);

// The union of the media names of all printers of the driver, without
// duplicates ignoring case; the first spelling met stays.  FALSE when the
// printers cannot be enumerated or a printer's media cannot be listed.
BOOL ListDriverMediaNames(LPCWSTR pszDriverName, NameList* pList);

// TRUE for a built-in name, otherwise when the first printer of the driver
// that holds it holds a readable record (a record left half-written by a
// killed writer counts as absent, so it can be written anew).  When the store
// itself cannot be read the answer is FALSE and *pbUnreadable TRUE.
BOOL MediaExists(LPCWSTR pszDriverName, LPCWSTR pszMediaName, BOOL* pbUnreadable = nullptr);

// One record per name of ListDriverMediaNames, read where FindMediaFormsKey
// finds it, in the given unit; media that are not whole are left out.  TRUE
// when every read succeeded.  When the printers or the store cannot be read,
// nothing is handed back, the result is FALSE and *pbUnreadable TRUE.
BOOL LoadDriverMedia(LPCWSTR pszDriverName, MediaUnit unit,
                     std::vector<LabelMediaRecord>* pMedia, BOOL* pbUnreadable = nullptr);

// ---------------------------------------------------------------------------
// Writing and deleting (the media manager is the store's writer).

// A length as stored: RoundHalfUp of mm * 10 (single precision) with no
// decimals, truncated, so a negative length is stored as 0.
DWORD MillimetresToTenths(FLOAT fMillimetres);
// The same with the sign kept (two's complement in the 32 bits): the gap
// offset.
DWORD SignedMillimetresToTenths(FLOAT fMillimetres);
// The 13 values of a medium in MediaValueNames order; the top and bottom
// margins only for type 3 (0 otherwise).
void MakeMediaValues(const LabelMediaRecord* pRecord, DWORD adwValues[MEDIA_VALUE_COUNT]);

// Changes of medium keys (full key paths under HKEY_LOCAL_MACHINE) that are
// written together in one registry transaction: a reader sees all of them
// or none, also when the writer is killed on the way.  A set replaces every
// value the key held, so a record left half-written is made whole.
class MediaStoreBatch {
public:
    void Delete(LPCWSTR pszMediaKeyPath);
    void Set(LPCWSTR pszMediaKeyPath, const DWORD adwValues[MEDIA_VALUE_COUNT]);
    void Append(const MediaStoreBatch& other);
    // The registry's status; nothing is changed unless ERROR_SUCCESS.
    LONG Commit() const;

private:
    struct Change {
        std::u16string strPath;
        bool bDelete;
        DWORD adwValues[MEDIA_VALUE_COUNT];
    };
    std::vector<Change> m_changes;
};

// The longest name of a medium that a job can print on: the job's DEVMODE
// names its form in dmFormName, 32 characters with the terminator, so a
// longer name reaches the job cut and names no form.
#define MEDIA_NAME_MAX_CHARS (CCHFORMNAME - 1)
// A name a medium may be stored, registered and printed under: 1 to
// MEDIA_NAME_MAX_CHARS characters, no backslash (it would name another key).
BOOL IsPrintableMediaName(LPCWSTR pszMediaName);

// The medium's key can be written under every local printer of the driver:
// a printable name (IsPrintableMediaName) whose key path fits under each of
// them.  FALSE when the printers cannot be enumerated.
BOOL CanStoreMediaName(LPCWSTR pszDriverName, LPCWSTR pszMediaName);
// Adds the writes of the medium's key (named by szMediaName) under every
// local printer of the driver to the batch; FALSE (batch unchanged) when the
// name is not printable, the printers cannot be enumerated or a key path
// cannot be built.
BOOL AddMediaOnAllPrinters(MediaStoreBatch* pBatch, const LabelMediaRecord* pRecord, LPCWSTR pszDriverName);
// Adds the deletion of every medium stored for the driver (the built-in
// names' default records too) to the batch; FALSE when the printers cannot
// be enumerated.
BOOL AddDeleteAllDriverMedia(MediaStoreBatch* pBatch, LPCWSTR pszDriverName);

// Writes the medium's key (named by szMediaName) under one Forms key,
// creating the key and its missing parents, with its 13 REG_DWORD values, in
// one transaction.  Nothing is written when the name is not printable, the
// key path does not fit or its parent is missing.
void WriteMediaToRegistry(LPCWSTR pszFormsKeyPath, const LabelMediaRecord* pRecord);
// The medium's key under every local printer of the driver, in one
// transaction; nothing when the printers cannot be enumerated or the name
// cannot be stored under one of them.  The registry's status:
// ERROR_SUCCESS only when the medium is stored.
LONG WriteMediaOnAllPrinters(const LabelMediaRecord* pRecord, LPCWSTR pszDriverName);
// Adds the deletion of the medium's key with everything below it under every
// local printer of the driver to the batch; FALSE when the printers cannot
// be enumerated or none uses the driver.
BOOL AddDeleteMediaOnAllPrinters(MediaStoreBatch* pBatch, LPCWSTR pszDriverName, LPCWSTR pszMediaName);
// Deletes the medium's key with everything below it under every local
// printer of the driver.  TRUE when it was deleted under at least one.
BOOL DeleteMediaOnAllPrinters(LPCWSTR pszDriverName, LPCWSTR pszMediaName);
// Deletes every medium stored for the driver (the built-in names' default
// records too).  TRUE when every delete succeeded (also when there was none).
BOOL DeleteAllDriverMedia(LPCWSTR pszDriverName);
