// The media manager's medium in memory and its side of the media store and
// the spooler forms.  The store's layout, its readers and writer and the
// form computation are the shared ones of MediaStore.h and SpoolerForms.h;
// the routines here take and give a MediaItem.
#pragma once

#include <afxwin.h>

#include <vector>

#include "LabelMedia.h"
#include "MediaStore.h"
#include "SpoolerForms.h"

// One medium: the fields of LabelMediaRecord, the name as a string.  Lengths
// are millimetres, or inches when read with the inch unit.
struct MediaItem {
    CString strMediaName;
    BYTE byMediaType = 0;
    BYTE byMediaMethod = 0;
    FLOAT fMediaWidth = 0.0f;
    FLOAT fMediaLength = 0.0f;
    FLOAT fMarginRight = 0.0f;
    FLOAT fMarginLeft = 0.0f;
    FLOAT fMarginTop = 0.0f;
    FLOAT fMarginBottom = 0.0f;
    BYTE byMediaSensorSetting = 0;
    FLOAT fGapHeight = 0.0f;
    FLOAT fGapOffset = 0.0f;
    FLOAT fMarkHeight = 0.0f;
    FLOAT fMarkOffset = 0.0f;
};

// The item as a record; false (record unchanged) when the name does not fit
// the record's 260 characters.
bool MediaItemToRecord(const MediaItem& item, LabelMediaRecord* pRecord);
void MediaItemFromRecord(const LabelMediaRecord& record, MediaItem* pItem);

// The medium (in millimetres) under one printer's Forms key.
void WriteMediaToRegistry(LPCWSTR pszFormsKeyPath, const MediaItem& item);
// The medium (in millimetres) under every local printer of the driver, in
// one transaction; false when it was not stored.
bool WriteMediaOnAllPrinters(const MediaItem& item, LPCWSTR pszDriverName);
// An edit: the stored medium of the old name deleted and the item written
// under every local printer of the driver, in one transaction, so that a
// reader (or a writer killed on the way) sees every printer with the old
// medium or every printer with the new one; false when nothing was changed.
bool ReplaceMediaOnAllPrinters(LPCWSTR pszOldName, const MediaItem& item, LPCWSTR pszDriverName);

// The Forms key path of the first printer of the driver that holds the
// medium; empty when none does.
void FindMediaFormsKey(LPCWSTR pszDriverName, LPCWSTR pszMediaName, CString& strFormsKeyPath);
// Reads the medium from the Forms key in the unit (MEDIA_MANAGER_UNIT_MM or
// MEDIA_MANAGER_UNIT_INCH); a built-in name gets its fixed defaults in
// millimetres.  False (item unchanged) when a value is missing.  The names
// come in the order of the store's own ReadMediaRecord.
bool ReadMediaRecord(LPCWSTR pszFormsKeyPath, LPCWSTR pszDriverName, LPCWSTR pszMediaName, BYTE byUnit,
                     MediaItem& item);
// Every medium stored for the driver, in the order of ListDriverMediaNames;
// media that are not whole are left out and make the result false.  When the
// store cannot be read nothing is added and *pbUnreadable is set.
bool LoadDriverMedia(LPCWSTR pszDriverName, BYTE byUnit, std::vector<MediaItem>& media,
                     BOOL* pbUnreadable = nullptr);
// The fixed defaults of a built-in medium, in millimetres; another name
// leaves the item unchanged.
void GetBuiltInMediaDefaults(LPCWSTR pszDriverName, LPCWSTR pszMediaName, MediaItem& item);

// Registers the medium (in millimetres) as a form on the printer: the result
// of SetFormW; false when the printer does not open.
bool AddOrSetSpoolerForm(LPCWSTR pszPrinterName, LPCWSTR pszFormName, const MediaItem& item);
