// One label medium as kept in memory, in the private settings block and (field
// by field) in the media store.  The layout is a stored format: 568 bytes,
// little-endian, no pointers, identical in 32-bit and 64-bit builds.
#pragma once

#include <windef.h>

enum LabelMediaType : BYTE {
    LABEL_MEDIA_TYPE_DIE_CUT = 0,              // die-cut label
    LABEL_MEDIA_TYPE_MARKS = 1,                // media with marks
    LABEL_MEDIA_TYPE_CONTINUOUS_FIXED = 2,     // continuous, fixed length
    LABEL_MEDIA_TYPE_CONTINUOUS_VARIABLE = 3,  // continuous, variable length
};

enum LabelMediaMethod : BYTE {
    LABEL_MEDIA_METHOD_CURRENT_PRINTER = 0,  // use current printer settings
    LABEL_MEDIA_METHOD_DIRECT_THERMAL = 1,
    LABEL_MEDIA_METHOD_THERMAL_TRANSFER = 2,
};

#define LABEL_MEDIA_NAME_LEN 260

#pragma pack(push, 4)
struct LabelMediaRecord {
    WCHAR szMediaName[LABEL_MEDIA_NAME_LEN];  // registry subkey, spooler form and dmFormName
    BYTE byMediaType;                         // LabelMediaType
    BYTE byMediaMethod;                       // LabelMediaMethod
    BYTE abyReserved[2];
    FLOAT fMediaWidth;    // mm
    FLOAT fMediaLength;   // mm
    FLOAT fMarginRight;   // mm
    FLOAT fMarginLeft;    // mm
    FLOAT fMarginTop;     // mm, type 3 only
    FLOAT fMarginBottom;  // mm, type 3 only
    DWORD dwMediaSensorSetting;  // only the low byte is used
    FLOAT fGapHeight;     // mm
    FLOAT fGapOffset;     // mm, may be negative
    FLOAT fMarkHeight;    // mm
    FLOAT fMarkOffset;    // mm
};
#pragma pack(pop)

static_assert(sizeof(FLOAT) == 4 && sizeof(WCHAR) == 2, "stored widths");
static_assert(offsetof(LabelMediaRecord, szMediaName) == 0);
static_assert(offsetof(LabelMediaRecord, byMediaType) == 520);
static_assert(offsetof(LabelMediaRecord, byMediaMethod) == 521);
static_assert(offsetof(LabelMediaRecord, abyReserved) == 522);
static_assert(offsetof(LabelMediaRecord, fMediaWidth) == 524);
static_assert(offsetof(LabelMediaRecord, fMediaLength) == 528);
static_assert(offsetof(LabelMediaRecord, fMarginRight) == 532);
static_assert(offsetof(LabelMediaRecord, fMarginLeft) == 536);
static_assert(offsetof(LabelMediaRecord, fMarginTop) == 540);
static_assert(offsetof(LabelMediaRecord, fMarginBottom) == 544);
static_assert(offsetof(LabelMediaRecord, dwMediaSensorSetting) == 548);
static_assert(offsetof(LabelMediaRecord, fGapHeight) == 552);
static_assert(offsetof(LabelMediaRecord, fGapOffset) == 556);
static_assert(offsetof(LabelMediaRecord, fMarkHeight) == 560);
static_assert(offsetof(LabelMediaRecord, fMarkOffset) == 564);
static_assert(sizeof(LabelMediaRecord) == 568, "LabelMediaRecord is 568 bytes");

// The media store lives under every local printer's key below this one
// (under HKEY_LOCAL_MACHINE): "<printer>\PrinterDriverData\Forms\<medium>".
inline constexpr WCHAR g_szPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

// The 13 REG_DWORD values of a medium's key, in the order of the record's
// fields: indices into MediaValueNames.
enum MediaValue {
    MEDIA_VALUE_TYPE = 0,
    MEDIA_VALUE_METHOD,
    MEDIA_VALUE_WIDTH,
    MEDIA_VALUE_LENGTH,
    MEDIA_VALUE_RIGHT_MARGIN,
    MEDIA_VALUE_LEFT_MARGIN,
    MEDIA_VALUE_TOP_MARGIN,
    MEDIA_VALUE_BOTTOM_MARGIN,
    MEDIA_VALUE_SENSOR_SETTING,
    MEDIA_VALUE_GAP_HEIGHT,
    MEDIA_VALUE_GAP_OFFSET,
    MEDIA_VALUE_MARK_HEIGHT,
    MEDIA_VALUE_MARK_OFFSET,
};
#define MEDIA_VALUE_COUNT 13
static_assert(MEDIA_VALUE_MARK_OFFSET + 1 == MEDIA_VALUE_COUNT, "one index per value");

// The values' names in the registry.
inline constexpr const WCHAR* MediaValueNames[MEDIA_VALUE_COUNT] = {
    u"numLabelMediaType",
    u"numLabelMediaMethod",
    u"mmLabelWidth",
    u"mmLabelLength",
    u"mmRightMargin",
    u"mmLeftMargin",
    u"mmTopMargin",
    u"mmBottomMargin",
    u"numMediaSensorSetting",
    u"mmGapHeight",
    u"mmGapOffset",
    u"mmMarkHeight",
    u"mmMarkOffset",
};
