// Crop print mode B end to end: pages of shipping labels go through the band
// collector, the deferred spooling and the mode-B page drivers; the spool
// stream is read back by the printer stand-in and every printed label is read
// again by the engine.

#include <algorithm>
#include <string>
#include <vector>

#include "CropLabelOut.h"
#include "CropPrint.h"
#include "JobFixture.h"
#include "LabelArt.h"
#include "LabelCheck.h"
#include "ModeBFixture.h"
#include "PrintedTexts.h"

namespace {

// Bytes per printed row of a label 1199 dots wide (rows of whole 32-bit words).
constexpr uint32_t kStride1199 = (1199 + 31) / 32 * 4;

// What the engine reads on each label of the page, where it was drawn.
std::vector<std::vector<std::string>> PageTexts(const fixtures::Page& page,
                                                const std::vector<fixtures::DrawnLabel>& labels)
{
    std::vector<std::vector<std::string>> out;
    for (const fixtures::DrawnLabel& l : labels) out.push_back(modeb::LabelTexts(page, l));
    return out;
}

GreyImage ToJobPage(const fixtures::Page& page)
{
    return GreyImage(page.width, page.height, page.pixels.data(), static_cast<size_t>(page.width));
}

// A 300-dpi job of crop print mode B on a machine with the resource library.
class ShippingJob : public CropJobTest {
protected:
    ShippingJob() : CropJobTest("shippingjob") {}
    void SetUp() override
    {
        CropJobTest::SetUp();
        if (HasFatalFailure()) return;
        m_machine.AddBuiltInForm(u"4X6");
        m_machine.AddBuiltInForm(u"4X4");
    }

    // A crop-print job in mode B on the A4 form at 300 dpi.
    static void Prepare(InProcessJob& job, const WCHAR* cropMedium)
    {
        job.publicDm.dmPrintQuality = 300;
        PrepareCrop(job, 1, 300, cropMedium, u"4X6");
    }

    // Sets or removes the model's switch that accepts anti-aliased, rescaled barcodes.
    void AcceptAntiAliased(bool accept)
    {
        std::u16string key = std::u16string(CROP_ANTIALIAS_KEY_PREFIX) + kTestDriver;
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        const DWORD one = 1;
        if (accept)
            RegSetValueExW(h, CROP_ANTIALIAS_VALUE_NAME, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        else
            RegDeleteValueW(h, CROP_ANTIALIAS_VALUE_NAME);
        RegCloseKey(h);
    }
};

TEST_F(ShippingJob, EachLabelComesOutAtTheMediumsWidthAndReadsAsOnThePage)
{
    struct Case {
        const char* name;
        int labels;
        int quarterTurns;
        fixtures::LabelSymbol symbol;
    } cases[] = {{"two labels", 2, 0, fixtures::LabelSymbol::MaxiCode},
                 {"one label", 1, 0, fixtures::LabelSymbol::MaxiCode},
                 {"two labels, page turned", 2, 1, fixtures::LabelSymbol::MaxiCode},
                 {"two labels with QR Code", 2, 0, fixtures::LabelSymbol::QrCode},
                 {"two labels with QR Code, page turned", 2, 1, fixtures::LabelSymbol::QrCode},
                 {"two labels with PDF417", 2, 0, fixtures::LabelSymbol::Pdf417},
                 {"two labels with PDF417, page turned", 2, 1, fixtures::LabelSymbol::Pdf417},
                 {"two labels with Data Matrix", 2, 0, fixtures::LabelSymbol::DataMatrix},
                 {"two labels with Data Matrix, page turned", 2, 1, fixtures::LabelSymbol::DataMatrix}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_process.Reset();
        std::vector<fixtures::DrawnLabel> drawn;
        const fixtures::Page upright = fixtures::MakeShippingPage(c.labels, &drawn, c.symbol);
        const std::vector<std::vector<std::string>> expected = PageTexts(upright, drawn);
        // The Code 128 and the 2D symbol are found on each label of the page.
        for (const std::vector<std::string>& texts : expected) EXPECT_EQ(texts.size(), 2u);
        InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
        Prepare(job, u"4X6");
        // A turned page: the labels turned clockwise on an upright A4 page.
        fixtures::Page page = upright;
        if (c.quarterTurns) {
            const fixtures::Page turned = fixtures::TurnPage(upright, c.quarterTurns);
            page = fixtures::Page(upright.width, upright.height);
            for (int32_t y = 0; y < turned.height; ++y)
                for (int32_t x = 0; x < 2000; ++x) page.at(x + 240, y) = turned.pixels[static_cast<size_t>(y) * turned.width + x + 1300];
        }
        ASSERT_EQ(job.Page(ToJobPage(page)), S_OK);
        job.End();

        const std::vector<kwprinter::PrintRun> runs = ReadBack(job.spool.bytes);
        ASSERT_EQ(runs.size(), static_cast<size_t>(c.labels));
        // The crop label's size is truncated: 1199.99... dots give 1199 x 1799.
        for (const kwprinter::PrintRun& run : runs) {
            EXPECT_EQ(run.size, "101.6 mm, 152.4 mm");
            EXPECT_EQ(run.stride, kStride1199);
            EXPECT_EQ(run.rows, 1799u);
        }
        EXPECT_EQ(PrintedTexts(runs), expected);
        EXPECT_EQ(job.oem.byCropStatus, CROP_SUCCESSED);
        EXPECT_EQ(job.oem.dwCropPageCount, 1u);
        EXPECT_EQ(PlatTest_ConsoleMessageCount(), 0);
    }
}

TEST_F(ShippingJob, LabelsOfTwoPagesOnContinuousMediaKeepTheirOwnLength)
{
    // 4 inches wide, continuous: each label is as long as its region.
    m_machine.AddMedium(u"CONT4", 2, 1016, 1524);
    std::vector<fixtures::DrawnLabel> first, second;
    const fixtures::Page page1 = fixtures::MakeShippingPage(2, &first);
    const fixtures::Page page2 = fixtures::MakeShippingPage(1, &second);
    std::vector<std::vector<std::string>> expected = PageTexts(page1, first);
    expected.push_back(PageTexts(page2, second)[0]);

    InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
    Prepare(job, u"CONT4");
    ASSERT_EQ(job.Page(ToJobPage(page1)), S_OK);
    ASSERT_EQ(job.Page(ToJobPage(page2)), S_OK);
    job.End();

    const std::vector<kwprinter::PrintRun> runs = ReadBack(job.spool.bytes);
    ASSERT_EQ(runs.size(), 3u);
    for (const kwprinter::PrintRun& run : runs) {
        EXPECT_EQ(run.stride, kStride1199);
        EXPECT_GE(run.rows, 1700u);
        EXPECT_LT(run.rows, 1800u);
    }
    EXPECT_EQ(PrintedTexts(runs), expected);
    EXPECT_EQ(job.oem.dwCropPageCount, 2u);
}

TEST_F(ShippingJob, LabelsWiderThanTheMediumAreShrunkByWholeModules)
{
    // 65 mm (767 dots): the labels shrink to two thirds, their Code 128
    // from 4 to 3 pixels a module, and still read; so do their MaxiCode, QR
    // Code or Data Matrix, pasted whole into their scaled quiet zones.
    m_machine.AddMedium(u"W65", 2, 650, 1000);
    for (fixtures::LabelSymbol symbol :
         {fixtures::LabelSymbol::MaxiCode, fixtures::LabelSymbol::QrCode, fixtures::LabelSymbol::DataMatrix}) {
        SCOPED_TRACE(static_cast<int>(symbol));
        g_process.Reset();
        std::vector<fixtures::DrawnLabel> drawn;
        const fixtures::Page page = fixtures::MakeShippingPage(2, &drawn, symbol);
        const std::vector<std::vector<std::string>> expected = PageTexts(page, drawn);
        for (const std::vector<std::string>& texts : expected) EXPECT_EQ(texts.size(), 2u);
        InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
        Prepare(job, u"W65");
        ASSERT_EQ(job.Page(ToJobPage(page)), S_OK);
        job.End();

        const std::vector<kwprinter::PrintRun> runs = ReadBack(job.spool.bytes);
        ASSERT_EQ(runs.size(), 2u);
        for (const kwprinter::PrintRun& run : runs) EXPECT_EQ(run.stride, (767u + 31) / 32 * 4);
        EXPECT_EQ(PrintedTexts(runs), expected);
        EXPECT_EQ(job.oem.byCropStatus, CROP_SUCCESSED);
    }
}

TEST_F(ShippingJob, PagesThatCannotBeCroppedTellTheUser)
{
    // Anti-aliased barcodes that must be shrunk: refused unless the model
    // accepts them. A medium too narrow for the modules: cannot fit; so is a
    // PDF417 that would have to go below 3 pixels a module at 300 dpi. Six
    // labels: nothing usable, told at the end of the job. Labels 1700 rows
    // long on a die-cut medium 1200 rows long: too large.
    m_machine.AddMedium(u"W65", 2, 650, 1000);
    m_machine.AddMedium(u"W50", 2, 500, 1000);
    fixtures::ShippingLabel greyEdges;
    greyEdges.module = 3.7;
    greyEdges.antiAliased = true;
    fixtures::Page six(2480, 3300);
    for (int i = 0; i < 6; ++i)
        fixtures::DrawProductLabel(six, "PART", "P" + std::to_string(i), 100 + (i % 2) * 1200, 100 + (i / 2) * 1000,
                                   1000, 400, 4);

    struct Case {
        const char* name;
        const WCHAR* medium;
        fixtures::Page page;
        bool accept;
        BYTE status;
        size_t runs;
        const char16_t* message;
    } cases[] = {
        {"anti-aliased, rejected", u"W65", fixtures::MakeShippingPage(2, nullptr, fixtures::LabelSymbol::MaxiCode, 3300, &greyEdges),
         false, CROP_MEDIA_TOO_NARROW, 0, u"Cannot crop and print the barcode on page 1."},
        {"anti-aliased, accepted", u"W65", fixtures::MakeShippingPage(2, nullptr, fixtures::LabelSymbol::MaxiCode, 3300, &greyEdges),
         true, CROP_SUCCESSED, 2, nullptr},
        {"cannot fit", u"W50", fixtures::MakeShippingPage(2, nullptr), false, CROP_IMAGE_SIZE_ERROR, 0,
         u"Cannot crop print. Check the size of the image on page 1.Page 1 and later of print job was cancelled. "},
        {"a PDF417 of 3-pixel modules cannot shrink", u"W65",
         fixtures::MakeShippingPage(2, nullptr, fixtures::LabelSymbol::Pdf417), false, CROP_IMAGE_SIZE_ERROR, 0,
         u"Cannot crop print. Check the size of the image on page 1."},
        {"six regions", u"4X6", six, false, CROP_NOTHING_DETECTED, 0, u"No barcodes were detected in the document."},
        {"longer than the die-cut label", u"4X4", fixtures::MakeShippingPage(2, nullptr), false, CROP_BARCODE_TOO_LARGE,
         0, u"A barcode larger than the paper size was detected on page 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatTest_ClearConsoleMessages();
        g_process.Reset();
        AcceptAntiAliased(c.accept);
        InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
        Prepare(job, c.medium);
        ASSERT_EQ(job.Page(ToJobPage(c.page)), S_OK);
        job.End();
        EXPECT_EQ(ReadBack(job.spool.bytes).size(), c.runs);
        EXPECT_EQ(job.oem.byCropStatus, c.status);
        ASSERT_EQ(PlatTest_ConsoleMessageCount(), c.message ? 1 : 0);
        if (c.message) {
            const std::u16string text = ConsoleText(0);
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << std::string(text.begin(), text.end());
        }
    }
}

}  // namespace
