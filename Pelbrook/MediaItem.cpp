// The media manager's medium and its reads and writes of the media store and
// the spooler forms.
#include "MediaItem.h"

#include <cstring>

#include "CommandLine.h"

namespace {

// The store's unit for the media manager's unit setting.
MediaUnit StoreUnit(BYTE byUnit)
{
    // Any unit value other than MEDIA_MANAGER_UNIT_INCH, including an out-of-range byte, maps to
    // millimetres.
    return byUnit == MEDIA_MANAGER_UNIT_INCH ? MEDIA_UNIT_INCH : MEDIA_UNIT_MM;
}

}  // namespace

bool MediaItemToRecord(const MediaItem& item, LabelMediaRecord* pRecord)
{
    // The name must leave room for its terminator, so a name of LABEL_MEDIA_NAME_LEN characters or
    // more is refused before *pRecord is touched.
    if (!pRecord || item.strMediaName.GetLength() >= LABEL_MEDIA_NAME_LEN)
        return false;
    // The record is built in a zeroed local and assigned only at the end, so the name buffer is
    // zero-filled past the terminator and the early return leaves *pRecord as it was.
    LabelMediaRecord record = {};
    // The copy takes the characters plus the terminating null, and the length check above keeps it
    // inside the buffer.
    memcpy(record.szMediaName, item.strMediaName.GetString(),
           (static_cast<size_t>(item.strMediaName.GetLength()) + 1) * sizeof(WCHAR));
    record.byMediaType = item.byMediaType;
    record.byMediaMethod = item.byMediaMethod;
    record.fMediaWidth = item.fMediaWidth;
    record.fMediaLength = item.fMediaLength;
    record.fMarginRight = item.fMarginRight;
    record.fMarginLeft = item.fMarginLeft;
    record.fMarginTop = item.fMarginTop;
    record.fMarginBottom = item.fMarginBottom;
    // The one-byte sensor setting widens into the record's DWORD field.
    record.dwMediaSensorSetting = item.byMediaSensorSetting;
    record.fGapHeight = item.fGapHeight;
    record.fGapOffset = item.fGapOffset;
    record.fMarkHeight = item.fMarkHeight;
    record.fMarkOffset = item.fMarkOffset;
    *pRecord = record;
    return true;
}

void MediaItemFromRecord(const LabelMediaRecord& record, MediaItem* pItem)
{
    if (!pItem)
        return;
    // wcsnlen caps the read at the buffer size, so a stored name without a terminator still yields
    // at most LABEL_MEDIA_NAME_LEN characters.
    pItem->strMediaName = CString(record.szMediaName, static_cast<int>(wcsnlen(record.szMediaName, LABEL_MEDIA_NAME_LEN)));
    pItem->byMediaType = record.byMediaType;
    pItem->byMediaMethod = record.byMediaMethod;
    pItem->fMediaWidth = record.fMediaWidth;
    pItem->fMediaLength = record.fMediaLength;
    pItem->fMarginRight = record.fMarginRight;
    pItem->fMarginLeft = record.fMarginLeft;
    pItem->fMarginTop = record.fMarginTop;
    pItem->fMarginBottom = record.fMarginBottom;
    // Only the low byte of the stored sensor setting is kept; for example, 0x102 reads back as 2.
    pItem->byMediaSensorSetting = static_cast<BYTE>(record.dwMediaSensorSetting & 0xFF);
    pItem->fGapHeight = record.fGapHeight;
    pItem->fGapOffset = record.fGapOffset;
    pItem->fMarkHeight = record.fMarkHeight;
    pItem->fMarkOffset = record.fMarkOffset;
}

void WriteMediaToRegistry(LPCWSTR pszFormsKeyPath, const MediaItem& item)
{
    LabelMediaRecord record;
    // A name too long for the record writes nothing and reports nothing.
    if (MediaItemToRecord(item, &record))
        WriteMediaToRegistry(pszFormsKeyPath, &record);
}

bool WriteMediaOnAllPrinters(const MediaItem& item, LPCWSTR pszDriverName)
{
    LabelMediaRecord record;
    // The result is false both when the name does not fit and when the store's writer returns any
    // code other than ERROR_SUCCESS.
    return MediaItemToRecord(item, &record) && WriteMediaOnAllPrinters(&record, pszDriverName) == ERROR_SUCCESS;
}

bool ReplaceMediaOnAllPrinters(LPCWSTR pszOldName, const MediaItem& item, LPCWSTR pszDriverName)
{
    LabelMediaRecord record;
    MediaStoreBatch batch;
    // The delete and the add are queued in the batch and written together by Commit, and the
    // short-circuit stops at the first step that fails.
    return MediaItemToRecord(item, &record) && AddDeleteMediaOnAllPrinters(&batch, pszDriverName, pszOldName) &&
           AddMediaOnAllPrinters(&batch, &record, pszDriverName) && batch.Commit() == ERROR_SUCCESS;
}

void FindMediaFormsKey(LPCWSTR pszDriverName, LPCWSTR pszMediaName, CString& strFormsKeyPath)
{
    // The output is cleared first, so a miss yields an empty path rather than the caller's old
    // value.
    strFormsKeyPath.Empty();
    WCHAR szPath[MAX_PATH] = {};
    if (FindMediaFormsKey(pszDriverName, pszMediaName, szPath))
        strFormsKeyPath = szPath;
}

bool ReadMediaRecord(LPCWSTR pszFormsKeyPath, LPCWSTR pszDriverName, LPCWSTR pszMediaName, BYTE byUnit,
                     MediaItem& item)
{
    LabelMediaRecord record;
    // The record handed to the reader starts from the item's current values, or from zeros when
    // the name does not fit.
    if (!MediaItemToRecord(item, &record))
        record = LabelMediaRecord{};
    if (!ReadMediaRecord(pszFormsKeyPath, pszDriverName, pszMediaName, &record, StoreUnit(byUnit)))
        return false;
    // The item is overwritten only after a successful read.
    MediaItemFromRecord(record, &item);
    return true;
}

bool LoadDriverMedia(LPCWSTR pszDriverName, BYTE byUnit, std::vector<MediaItem>& media, BOOL* pbUnreadable)
{
    std::vector<LabelMediaRecord> records;
    // The records are converted whatever the result, so a partial load still fills media, which is
    // appended to and not cleared.
    const BOOL bAll = LoadDriverMedia(pszDriverName, StoreUnit(byUnit), &records, pbUnreadable);
    for (const LabelMediaRecord& record : records) {
        MediaItem item;
        MediaItemFromRecord(record, &item);
        media.push_back(item);
    }
    return bAll != FALSE;
}

void GetBuiltInMediaDefaults(LPCWSTR pszDriverName, LPCWSTR pszMediaName, MediaItem& item)
{
    // A name that is not built in returns early, leaving the item as it was.
    if (!IsBuiltInMediaName(pszMediaName))
        return;
    LabelMediaRecord record = {};
    GetBuiltInMediaDefaults(pszDriverName, pszMediaName, &record);
    MediaItemFromRecord(record, &item);
}

bool AddOrSetSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName, const MediaItem& item)
{
    LabelMediaRecord record;
    // A name that does not fit the record registers no form and returns false.
    if (!MediaItemToRecord(item, &record))
        return false;
    return AddOrSetSpoolerForm(pszPrinterName, pszFormName, &record) != FALSE;
}
