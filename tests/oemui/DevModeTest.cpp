// The settings block: size, defaults per model, conversion, merging and the
// dmMediaType mapping in both directions.

#include "UiTestSupport.h"

#include <cstring>
#include <vector>

#include "ModelTables.h"
#include "UiMedia.h"

using namespace uitest;

namespace {

// A block filled with a marker byte, as a host might hand it over.
struct MarkedBlock {
    // Every byte of the block starts as the 0xAB marker, padding included, so a test can tell the
    // fields the code wrote from those it left as the host gave them.
    OEMDEV dev;
    MarkedBlock() { std::memset(&dev, 0xAB, sizeof(dev)); }
};

class DevModeTest : public MachineTest {
protected:
    // Only the size, the printer handle and the outgoing block are set; the incoming blocks and
    // both public DEVMODEs stay null. The default path must therefore work from the printer alone.
    // The handle belongs to the local Printer, so it stays open only for the length of this call.
    HRESULT Default(const WCHAR* printer, OEMDEV* pOut)
    {
        Printer h(printer);
        OEMDMPARAM param = {};
        param.cbSize = sizeof(param);
        param.hPrinter = h.get();
        param.pOEMDMOut = pOut;
        return ui_->DevMode(OEMDM_DEFAULT, &param);
    }

    // The caller owns the handle and all four blocks, and they are passed on unchanged. Tests that
    // need the merge to see a copied block pass an outgoing block that is a copy of the incoming
    // one.
    HRESULT Merge(HANDLE hPrinter, DEVMODEW* pPublicIn, DEVMODEW* pPublicOut, OEMDEV* pIn, OEMDEV* pOut)
    {
        OEMDMPARAM param = {};
        param.cbSize = sizeof(param);
        param.hPrinter = hPrinter;
        param.pPublicDMIn = pPublicIn;
        param.pPublicDMOut = pPublicOut;
        param.pOEMDMIn = pIn;
        param.pOEMDMOut = pOut;
        return ui_->DevMode(OEMDM_MERGE, &param);
    }

    // The printer's defaults, as the host would make them.
    OEMDEV Defaults(const WCHAR* printer)
    {
        // The block is zeroed so that fields the defaults leave alone read as 0 rather than as
        // stack contents.
        OEMDEV dev = {};
        // EXPECT rather than ASSERT, because a fatal assertion cannot return a value; on failure
        // the zeroed block is still returned and later checks report against it.
        EXPECT_EQ(Default(printer, &dev), S_OK);
        return dev;
    }

    // The plug-in object that every test in this fixture calls; it lives as long as the fixture.
    OemUIRef ui_;
};

TEST_F(DevModeTest, SizeAndBadArguments)
{
    OEMDMPARAM param = {};
    // The size query needs nothing in the parameter block but reports the size in cbBufSize, even
    // though cbSize was never set.
    ASSERT_EQ(ui_->DevMode(OEMDM_SIZE, &param), S_OK);
    EXPECT_EQ(param.cbBufSize, 7196u);
    // Modes 0 and 5 lie outside the known modes and each must fail with ERROR_INVALID_PARAMETER.
    // The last error is cleared first so the value read can only come from this call.
    for (DWORD mode : {0u, 5u}) {
        SetLastError(0);
        EXPECT_EQ(ui_->DevMode(mode, &param), E_FAIL);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(ui_->DevMode(OEMDM_SIZE, nullptr), E_FAIL);
    // The param block still has no pOEMDMOut, so the default mode has nowhere to write and
    // refuses.
    EXPECT_EQ(ui_->DevMode(OEMDM_DEFAULT, &param), E_FAIL) << "no outgoing block";
}

TEST_F(DevModeTest, DefaultsPerModel)
{
    // row is the expected index into ModelLimitsTable. The label is also the expected medium name.
    // Sizes are in millimetres, e.g. "2X4" is 2 x 25.4 = 50.8 by 4 x 25.4 = 101.6. Of these cases,
    // only the MV510B gets a nonzero side margin.
    struct Case {
        const WCHAR* driver;
        DWORD row;
        BYTE graphicFormat;
        const WCHAR* label;
        float width, length, sideMargin;
    };
    const Case cases[] = {
        {kMV620W, 10, 0, u"2X4", 50.8f, 101.6f, 0.0f},
        {kMV510B, 7, 0, u"2X4", 50.8f, 101.6f, 1.4f},
        {kHK95, 18, 2, u"6X8", 152.4f, 203.2f, 0.0f},
        {kPX120, 11, 2, u"4X6", 101.6f, 152.4f, 0.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own printer, named "Printer A", "Printer B" and so on from u'A' + n,
        // so that one driver's settings cannot carry over into the next case.
        const std::u16string printer = u"Printer " + std::u16string(1, u'A' + n++);
        ASSERT_TRUE(AddPrinter(printer.c_str(), c.driver));
        // A fresh marked block for each case keeps the untouched-byte checks at the end of the
        // loop valid.
        MarkedBlock block;
        ASSERT_EQ(Default(printer.c_str(), &block.dev), S_OK);
        const OEMDEV& d = block.dev;
        // From here on, failures carry the driver name.
        SCOPED_TRACE(Narrow(c.driver));
        EXPECT_EQ(d.dwSize, 7196u);
        EXPECT_EQ(d.dwSignature, 0x4D534654u);
        EXPECT_EQ(d.dwVersion, 1u);
        EXPECT_EQ(d.nModelIndex, c.row);
        EXPECT_EQ(d.byGraphicFormat, c.graphicFormat);
        // The paper-size label and the medium name are written from the same string.
        EXPECT_EQ(std::u16string(d.szLabelPaperSize), c.label);
        EXPECT_EQ(std::u16string(d.Media.szMediaName), c.label);
        EXPECT_EQ(d.Media.fMediaWidth, c.width);
        EXPECT_EQ(d.Media.fMediaLength, c.length);
        EXPECT_EQ(d.Media.fMarginLeft, c.sideMargin);
        // The gap height is 3.0 for every model here, whatever its row.
        EXPECT_EQ(d.Media.fGapHeight, 3.0f);
        EXPECT_EQ(std::u16string(d.szDriverName), c.driver);
        // The expected resolution and maximum sizes are read from the same row of the model table
        // rather than written out, so the test follows the table if it changes.
        const ModelLimits& limits = ModelLimitsTable[c.row].Limits;
        EXPECT_EQ(d.dwDpi, limits.dwDpi);
        EXPECT_EQ(d.fMaxWidth, limits.fMaxWidth);
        EXPECT_EQ(d.fMaxLength, limits.fMaxLength);

        // The fixed defaults.
        EXPECT_EQ(d.dwReserved1, 0u);
        // These values do not depend on the model: each driver above must produce the same ones.
        EXPECT_EQ(d.byUseCurrentPrinter, 1);
        EXPECT_EQ(d.byPrintSpeed, 255);
        EXPECT_EQ(d.byDarkness, 7);
        EXPECT_EQ(d.byPostPrintAction, 0);
        EXPECT_EQ(d.dwCutInterval, 1u);
        EXPECT_EQ(d.byAlgorizationMode, 2);
        EXPECT_EQ(d.nCopies, 1u);
        EXPECT_EQ(d.dwScaleX, 1000u);
        EXPECT_EQ(d.dwScaleY, 1000u);
        EXPECT_EQ(d.byCropPrint, 0);
        EXPECT_EQ(d.szLogDirectory[0], 0);
        EXPECT_EQ(d.szPendingFormName[0], 0);
        EXPECT_EQ(d.dwPendingCopies, 0u);

        // Bytes the defaults do not name are left as the host gave them.
        EXPECT_EQ(static_cast<BYTE>(d.szLastSizeCommand[0]), 0xAB);
        EXPECT_EQ(d.abyPad30[0], 0xAB);
        EXPECT_EQ(d.abyPad4249[2], 0xAB);
    }
}

TEST_F(DevModeTest, UnknownDriverKeepsModelRowAndLimits)
{
    // This driver matches no row of the model table.
    ASSERT_TRUE(AddPrinter(u"Other", kNoModelDriver));
    MarkedBlock block;
    ASSERT_EQ(Default(u"Other", &block.dev), S_OK);
    // Both values still hold four marker bytes, so no model row and no resolution were written.
    // The driver name, label and graphic format, however, are still filled in.
    EXPECT_EQ(block.dev.nModelIndex, 0xABABABABu);
    EXPECT_EQ(block.dev.dwDpi, 0xABABABABu);
    EXPECT_EQ(std::u16string(block.dev.szDriverName), kNoModelDriver);
    EXPECT_EQ(std::u16string(block.dev.szLabelPaperSize), u"4X6");
    EXPECT_EQ(block.dev.byGraphicFormat, 2);
}

// PlatTest_SetLocale sets the unit the user locale reports. The default byUnit must equal
// GetLocaleUnit for both 0 and 1.
TEST_F(DevModeTest, DefaultUnitFollowsTheUserLocale)
{
    ASSERT_TRUE(AddPrinter(u"Label", kPX120));
    PlatTest_SetLocale(nullptr, 0);
    EXPECT_EQ(Defaults(u"Label").byUnit, 0);
    EXPECT_EQ(GetLocaleUnit(), 0);
    PlatTest_SetLocale(nullptr, 1);
    EXPECT_EQ(Defaults(u"Label").byUnit, 1);
    EXPECT_EQ(GetLocaleUnit(), 1);
}

TEST_F(DevModeTest, ConversionFromAForeignBlockKeepsTheRest)
{
    MarkedBlock in, out;
    // A signature that differs from OEMDEV_SIGNATURE marks the incoming block as foreign.
    in.dev.dwSignature = 0x12345678;
    out.dev.dwSignature = OEMDEV_SIGNATURE;
    // The locale unit is 0 here, which is what byUnit is expected to come out as.
    PlatTest_SetLocale(nullptr, 0);
    ASSERT_TRUE(ConvertOemDevMode(&in.dev, &out.dev));
    const OEMDEV& d = out.dev;
    // The size, signature and version are stamped on the outgoing block, and the listed presets
    // replace the marker in the fields the conversion names.
    EXPECT_EQ(d.dwSize, 7196u);
    EXPECT_EQ(d.dwSignature, OEMDEV_SIGNATURE);
    EXPECT_EQ(d.dwVersion, 1u);
    EXPECT_EQ(d.byPrintSpeed, 255);
    EXPECT_EQ(d.byDarkness, 7);
    EXPECT_EQ(d.nContrast, 0);
    EXPECT_EQ(d.nBrightness, 0);
    EXPECT_EQ(d.byUnit, 0);
    EXPECT_EQ(d.byCropPrintMode, 0);
    EXPECT_EQ(d.dwScaleY, 1000u);
    EXPECT_EQ(d.byCropStatus, 0);
    // Not named by the conversion: left alone.
    EXPECT_EQ(d.byGraphicFormat, 0xAB);
    EXPECT_EQ(d.nModelIndex, 0xABABABABu);
    // szLogDirectory holds WCHARs, so only the low byte of its first character is compared with
    // the marker.
    EXPECT_EQ(static_cast<BYTE>(d.szLogDirectory[0] & 0xFF), 0xAB);

    // A null block on either side makes the conversion return false.
    EXPECT_FALSE(ConvertOemDevMode(nullptr, &out.dev));
    EXPECT_FALSE(ConvertOemDevMode(&in.dev, nullptr));
}

TEST_F(DevModeTest, ConversionFromAShorterBlockKeepsThePresetsBeyondIt)
{
    // Both blocks start zeroed so that any nonzero value seen afterwards was written by the test
    // or by the conversion.
    OEMDEV in = {}, out = {};
    in.dwSize = 44;  // up to nFeedOffset and byAlgorizationMode
    in.dwSignature = OEMDEV_SIGNATURE;
    in.dwVersion = 0;
    in.byDarkness = 12;
    in.byAlgorizationMode = 1;
    // Because dwSize is 44, this -5 lies outside the copied range. The outgoing nContrast
    // therefore shows the conversion's own value, 20, not -5.
    in.nContrast = -5;  // beyond the copied length
    out.dwSize = OEMDEV_SIZE;
    out.dwSignature = OEMDEV_SIGNATURE;
    // A marker in the outgoing driver name shows that the conversion does not overwrite that
    // field.
    out.szDriverName[0] = u'X';
    // The locale unit is set to 1 so that byUnit = 1 can only have come from the locale, since the
    // incoming block holds 0 there.
    PlatTest_SetLocale(nullptr, 1);
    // The two fields within the first 44 bytes come from the incoming block, the fields beyond
    // them take presets, and dwSize and dwVersion are restored to 7196 and 1.
    ASSERT_TRUE(ConvertOemDevMode(&in, &out));
    EXPECT_EQ(out.byDarkness, 12);
    EXPECT_EQ(out.byAlgorizationMode, 1);
    EXPECT_EQ(out.nContrast, 20);
    EXPECT_EQ(out.nBrightness, 20);
    EXPECT_EQ(out.byUnit, 1);
    EXPECT_EQ(out.dwScaleX, 1000u);
    EXPECT_EQ(out.dwSize, 7196u);
    EXPECT_EQ(out.dwVersion, 1u);
    EXPECT_EQ(out.szDriverName[0], u'X');
}

TEST_F(DevModeTest, ConversionNeverCopiesPastEitherBlock)
{
    // The incoming block claims more bytes than it has; the outgoing block
    // claims fewer than ours: only the smallest size is copied.
    std::vector<BYTE> inBytes(sizeof(OEMDEV), 0x11);
    // The vector is a full-size OEMDEV of 0x11 bytes, so reading up to sizeof(OEMDEV) stays inside
    // it even though dwSize claims 0xFFFFFFFF.
    OEMDEV* pIn = reinterpret_cast<OEMDEV*>(inBytes.data());
    pIn->dwSize = 0xFFFFFFFF;
    pIn->dwSignature = OEMDEV_SIGNATURE;
    OEMDEV out = {};
    out.dwSize = 100;
    out.dwSignature = OEMDEV_SIGNATURE;
    ASSERT_TRUE(ConvertOemDevMode(pIn, &out));
    const BYTE* pOut = reinterpret_cast<const BYTE*>(&out);
    // Worked: min(0xFFFFFFFF, 100, 7196) = 100 bytes are copied, so byte 99 is the last 0x11 and
    // byte 100 still holds the zero from out = {}.
    EXPECT_EQ(pOut[99], 0x11);
    EXPECT_EQ(pOut[100], 0) << "bytes past the outgoing size stay";
    // dwSize is rewritten to the full size after the copy, even though only 100 bytes came across.
    EXPECT_EQ(out.dwSize, 7196u);
}

// A block from a document saved for another printer, as the merge finds it
// in a job: the render plug-in has copied it whole, so it stands in both the
// incoming and the outgoing block. The model row, resolution and limits are
// still those of the printer's driver; the widest medium follows the 118 mm
// rule of the block's post-print action.
TEST_F(DevModeTest, MergeKeepsThePrintersOwnModel)
{
    struct Case {
        const char* what;
        const WCHAR* printerDriver;
        const WCHAR* blockDriver;
        DWORD blockDpi;
        BYTE action;
        // maxWidth is the expected outgoing fMaxWidth. The printer's HK80 gives 120 whatever the
        // block says, while the HK84 gives 118 when it tears and 114 when it cuts.
        float maxWidth;
    } cases[] = {
        {"a 600 dpi model's block", kHK80, kHK86, 600, 0, 120.0f},
        {"a block of no model with its own resolution", kHK80, u"Nobody", 3000, 0, 120.0f},
        {"an HK-84 that tears", kHK84, kHK86, 600, POST_PRINT_TEAR, 118.0f},
        {"an HK-84 that cuts", kHK84, kHK86, 600, POST_PRINT_CUT_HK, 114.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string printer = u"Printer " + std::u16string(1, u'A' + n++);
        ASSERT_TRUE(AddPrinter(printer.c_str(), c.printerDriver));
        Printer h(printer.c_str());
        OEMDEV in = Defaults(printer.c_str());
        // The name is cleared first, and at most OEMDEV_TEXT_LEN - 1 characters are copied, so a
        // terminating zero always remains.
        std::memset(in.szDriverName, 0, sizeof in.szDriverName);
        std::u16string(c.blockDriver).copy(in.szDriverName, OEMDEV_TEXT_LEN - 1);
        // The foreign row 6 and the limits of 1e30 would show in the output if the merge kept any
        // of them.
        in.nModelIndex = 6;
        in.dwDpi = c.blockDpi;
        in.fPrintWidth = in.fMaxWidth = in.fMaxLength = 1e30f;
        in.byPostPrintAction = c.action;
        // The outgoing block is a full copy of the incoming one, as a job's block would be.
        OEMDEV out = in;
        DEVMODEW publicIn = {}, publicOut = {};
        ASSERT_EQ(Merge(h.get(), &publicIn, &publicOut, &in, &out), S_OK);
        // The expected row is looked up from the printer's own driver. The ASSERT guards the table
        // indexing on the next line.
        const int row = FindModelLimitsRow(c.printerDriver);
        ASSERT_GE(row, 0);
        const ModelLimits& limits = ModelLimitsTable[row].Limits;
        EXPECT_EQ(std::u16string(out.szDriverName), c.printerDriver);
        EXPECT_EQ(out.nModelIndex, static_cast<DWORD>(row));
        // Both printers report 203 dpi, whether the block claimed 600 or 3000.
        EXPECT_EQ(out.dwDpi, 203u);
        EXPECT_EQ(out.fPrintWidth, limits.fPrintWidth);
        EXPECT_EQ(out.fMaxWidth, c.maxWidth);
        EXPECT_EQ(out.fMaxLength, limits.fMaxLength);
        // The post-print action itself is kept from the block; it only chooses the width limit.
        EXPECT_EQ(out.byPostPrintAction, c.action);
    }
}

// Sizes of an outside block beyond what an INT holds (limits of a block
// that names no model, with no printer to take others from) are limited
// before they are converted to tenths: the image offsets stay.
TEST_F(DevModeTest, MediumSizesBeyondAnIntKeepTheImageOffsets)
{
    OEMDEV in = {}, out = {};
    for (OEMDEV* p : {&in, &out}) {
        p->dwSize = OEMDEV_SIZE;
        p->dwSignature = OEMDEV_SIGNATURE;
        p->dwVersion = OEMDEV_VERSION;
        // Both blocks name "Nobody" and carry limits of 1e30, so no model or printer limit can
        // clip the media sizes.
        std::u16string(u"Nobody").copy(p->szDriverName, OEMDEV_TEXT_LEN - 1);
        p->fMaxWidth = 1e30f;
        p->fMaxLength = 1e30f;
    }
    // 1e20 mm is 1e21 tenths, far beyond an INT. The width must still come out as 1e20, and the
    // offsets of 500 and -700 must come out unchanged.
    in.Media.fMediaWidth = 1e20f;
    in.Media.fMediaLength = 1e20f;
    in.nPositionAdjustmentOffsetH = 500;
    in.nPositionAdjustmentOffsetV = -700;
    ASSERT_TRUE(ConvertOemDevMode(&in, &out));
    EXPECT_EQ(out.Media.fMediaWidth, 1e20f);
    EXPECT_EQ(out.nPositionAdjustmentOffsetH, 500);
    EXPECT_EQ(out.nPositionAdjustmentOffsetV, -700);
}

TEST_F(DevModeTest, OfficePaperBecomesTheDefaultLabelUnlessCropPrintIsOn)
{
    ASSERT_TRUE(AddPrinter(u"Label", kHK80));
    Printer h(u"Label");
    // The built-in forms must be registered first, because the expected paper size is the position
    // of the "4X6" form.
    RegisterBuiltInForms(h.get());
    const int labelIndex = FormPosition(h.get(), u"4X6");
    // A position of 0 means the form was not found, so the test stops here.
    ASSERT_NE(labelIndex, 0);
    const OEMDEV defaults = Defaults(u"Label");

    struct Case {
        short paperSize;
        BYTE cropIn, cropOut;
        short expected;
    };
    // A4 or Letter with crop print off in both blocks becomes the label form. Crop print on in
    // either block keeps the office paper. Size 5 is not one of the two office sizes and is kept.
    const Case cases[] = {
        {DMPAPER_A4, 0, 0, static_cast<short>(labelIndex)},
        {DMPAPER_LETTER, 0, 0, static_cast<short>(labelIndex)},
        {DMPAPER_A4, 1, 0, DMPAPER_A4},
        {DMPAPER_LETTER, 0, 1, DMPAPER_LETTER},
        {5, 0, 0, 5},
    };
    for (const Case& c : cases) {
        DEVMODEW publicIn = {}, publicOut = {};
        publicIn.dmPaperSize = c.paperSize;
        // 1234 marks the outgoing size, so a write to it shows.
        publicOut.dmPaperSize = 1234;
        OEMDEV in = defaults, out = defaults;
        in.byCropPrint = c.cropIn;
        out.byCropPrint = c.cropOut;
        ASSERT_EQ(Merge(h.get(), &publicIn, &publicOut, &in, &out), S_OK);
        EXPECT_EQ(publicIn.dmPaperSize, c.expected) << c.paperSize << " crop " << int(c.cropIn) << int(c.cropOut);
        // The outgoing paper size is checked only when a replacement is expected; when the paper
        // is kept, the test does not fix what the outgoing DEVMODE holds.
        if (c.expected != c.paperSize) {
            EXPECT_EQ(publicOut.dmPaperSize, c.expected);
        }
    }
}

TEST_F(DevModeTest, MergeMapsUserMediaTypesPerClass)
{
    struct Case {
        const WCHAR* driver;
        DWORD mediaType;
        // For each driver class, the expected action and occurrence that the merge derives from
        // the incoming dmMediaType.
        BYTE action, occurrence;        // expected
        DWORD publicOut;                // expected dmMediaType of the outgoing DEVMODE
    };
    const Case cases[] = {
        {kPX220W, 260, 4, 2, 260},
        {kHK705D, 260, 5, 2, 260},
        {kPX120, 257, 4, 0, 257},
        {kHK80, 257, 5, 0, 257},
        {kHK80, 258, 1, 3, 258},   // occurrence kept
        {kHK80, 259, 2, 3, 259},   // copied, nothing mapped
        {kHK80, 1, 2, 3, 1},
        {kMV510B, 260, 2, 3, 999}, // MV models: nothing at all
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::u16string printer = u"M" + std::u16string(1, u'A' + n++);
        ASSERT_TRUE(AddPrinter(printer.c_str(), c.driver));
        Printer h(printer.c_str());
        OEMDEV in = Defaults(printer.c_str());
        // The block starts with action 2 and occurrence 3, so a media type that maps to nothing
        // shows these values unchanged.
        in.byPostPrintAction = 2;
        in.byOccurrence = 3;
        OEMDEV out = in;
        DEVMODEW publicIn = {}, publicOut = {};
        publicIn.dmMediaType = c.mediaType;
        // 999 marks the outgoing media type; it survives only for the MV model, where the merge
        // maps nothing.
        publicOut.dmMediaType = 999;
        ASSERT_EQ(Merge(h.get(), &publicIn, &publicOut, &in, &out), S_OK);
        SCOPED_TRACE(Narrow(c.driver) + " " + std::to_string(c.mediaType));
        // The same media type gives action 4 on the PX drivers and action 5 on the HK drivers,
        // with occurrence 2 for 260 and 0 for 257.
        EXPECT_EQ(out.byPostPrintAction, c.action);
        EXPECT_EQ(out.byOccurrence, c.occurrence);
        EXPECT_EQ(publicOut.dmMediaType, c.publicOut);
    }
}

TEST_F(DevModeTest, MergeClearsReservedValuesAbove100)
{
    ASSERT_TRUE(AddPrinter(u"Label", kPX120));
    Printer h(u"Label");
    OEMDEV in = Defaults(u"Label");
    // 100 is the largest value kept; 101 is cleared to 0. Both reserved fields follow the same
    // rule.
    for (DWORD value : {100u, 101u}) {
        in.dwReserved1 = value;
        in.dwReserved2 = value;
        OEMDEV out = in;
        DEVMODEW publicIn = {}, publicOut = {};
        ASSERT_EQ(Merge(h.get(), &publicIn, &publicOut, &in, &out), S_OK);
        EXPECT_EQ(out.dwReserved1, value > 100 ? 0u : value);
        EXPECT_EQ(out.dwReserved2, value > 100 ? 0u : value);
        // The merge also leaves the block at its full size.
        EXPECT_EQ(out.dwSize, 7196u);
    }
}

TEST_F(DevModeTest, CustomSizeResizesOnlyAMatchingVariableLengthMedium)
{
    ASSERT_TRUE(AddPrinter(u"Label", kHK80));
    // type, method, width, length, right, left, top, bottom, sensor, gap, gapOffset, mark, markOffset
    StoreMedium(u"Label", u"Cont100", {3, 0, 1000, 500, 10, 20, 30, 40, 0, 30, 0, 30, 0});
    // Cont99 differs from Cont100 only in its width, 990 against 1000. DieCut100 has the same size
    // as Cont100 but type 0 instead of 3.
    StoreMedium(u"Label", u"Cont99", {3, 0, 990, 500, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    StoreMedium(u"Label", u"DieCut100", {0, 0, 1000, 500, 0, 0, 0, 0, 0, 30, 0, 30, 0});
    Printer h(u"Label");
    // The stored media become forms of the printer, so each case can look up a form by name and
    // its position.
    RegisterDriverMediaForms(h.get());
    const OEMDEV defaults = Defaults(u"Label");

    struct Case {
        const char16_t* form;
        short width, length;
        bool resized;
    };
    // Only the first case resizes. The others differ from it in width, medium type, length (2970)
    // or width 0.
    const Case cases[] = {
        {u"Cont100", 1000, 1500, true},
        {u"Cont99", 1000, 1500, false},     // width differs from the medium's
        {u"DieCut100", 1000, 1500, false},  // not variable length
        {u"Cont100", 1000, 2970, false},    // an A4 length
        {u"Cont100", 0, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.form) + " " + std::to_string(c.length));
        // The size is read again in each case, because the first case has already resized Cont100
        // for the cases after it.
        const FormInfo before = *FindForm(ListForms(h.get()), c.form);
        DEVMODEW publicIn = {}, publicOut = {};
        // The DEVMODE selects the form by its position in the printer's form list; width and
        // length are in tenths of a millimetre.
        publicIn.dmPaperSize = static_cast<short>(FormPosition(h.get(), c.form));
        publicIn.dmPaperWidth = c.width;
        publicIn.dmPaperLength = c.length;
        OEMDEV in = defaults, out = defaults;
        ASSERT_EQ(Merge(h.get(), &publicIn, &publicOut, &in, &out), S_OK);
        const FormInfo after = *FindForm(ListForms(h.get()), c.form);
        if (c.resized) {
            // Worked: 1000 x 1500 tenths of a mm become 100000 x 150000 thousandths of a mm.
            EXPECT_EQ(after.size.cx, 100000);
            EXPECT_EQ(after.size.cy, 150000);
            // The form's margins are kept.
            EXPECT_EQ(after.area.left, 2000);
            EXPECT_EQ(after.area.top, 3000);
            EXPECT_EQ(after.size.cx - after.area.right, 1000);
            EXPECT_EQ(after.size.cy - after.area.bottom, 4000);
        } else {
            EXPECT_EQ(after.size.cx, before.size.cx);
            EXPECT_EQ(after.size.cy, before.size.cy);
        }
    }
}

TEST_F(DevModeTest, MergeAddsTheSheetFormToThePrinterInUse)
{
    // A printer whose name is not the driver name still gets the form.
    ASSERT_TRUE(AddPrinter(u"Shipping Desk", kHK80));
    Printer h(u"Shipping Desk");
    OEMDEV in = Defaults(u"Shipping Desk");
    // Unit 1 is expected to add the inch-named default sheet form and not the millimetre-named
    // one.
    in.byUnit = 1;
    OEMDEV out = in;
    DEVMODEW publicIn = {}, publicOut = {};
    ASSERT_EQ(Merge(h.get(), &publicIn, &publicOut, &in, &out), S_OK);
    EXPECT_NE(FormPosition(h.get(), MEDIA_NAME_UI_DEFAULT_A4LETTER_INCH), 0);
    // A position of 0 means the millimetre form is absent.
    EXPECT_EQ(FormPosition(h.get(), MEDIA_NAME_UI_DEFAULT_A4LETTER_MM), 0);
}

TEST(UpdateMediaType, SettingsToMediaType)
{
    struct Case {
        const WCHAR* driver;
        BYTE action, occurrence;
        DWORD expected;
    };
    // This runs the mapping the other way from the merge test. On PX drivers, action 4 with
    // occurrence 0 gives 257 and with occurrence 2 gives 260, while other occurrences and action 5
    // give 1. On HK drivers, action 5 gives 257, 260 or 1 for occurrence 0, 2 or 3, action 1 gives
    // 258, and actions 0 and 4 give 1.
    const Case cases[] = {
        {kPX120, 5, 0, 1},    // PX partial cut
        {kPX120, 4, 0, 257},  // PX cut after every label
        {kPX120, 4, 2, 260},
        {kPX120, 4, 1, 1},
        {kHK80, 5, 3, 1},     // HK cut at an interval
        {kHK80, 5, 2, 260},
        {kHK80, 5, 0, 257},
        {kHK80, 1, 3, 258},   // None, any occurrence
        {kHK80, 0, 0, 1},
        {kHK80, 4, 0, 1},     // Peel
        {kMV510B, 1, 0, 999}, // MV: untouched
    };
    for (const Case& c : cases) {
        DEVMODEW dm = {};
        // 999 marks the media type, so a driver the function leaves alone is seen.
        dm.dmMediaType = 999;
        UpdateMediaType(&dm, c.driver, c.action, c.occurrence);
        EXPECT_EQ(dm.dmMediaType, c.expected) << Narrow(c.driver) << " " << int(c.action) << "/" << int(c.occurrence);
    }
}

}  // namespace
