// Crop-print jobs driven in this process through the band collector, the
// deferred spooling and the crop page drivers; the spool stream is read back
// by the printer stand-in and every printed label is read again.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "CropLabelOut.h"
#include "CropPrint.h"
#include "JobFixture.h"
#include "LabelCheck.h"
#include "Messages.h"
#include "LabelSheet.h"

namespace {

// The text each printed label reads back as (empty when it holds no single
// barcode).
std::vector<std::string> PrintedTexts(const std::vector<kwprinter::PrintRun>& runs)
{
    std::vector<std::string> out;
    for (const kwprinter::PrintRun& run : runs) {
        const int32_t w = static_cast<int32_t>(run.stride * 8), h = static_cast<int32_t>(run.rows);
        std::vector<uint8_t> grey(static_cast<size_t>(w) * h, 255);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (PrintedDot(run, x, y)) grey[static_cast<size_t>(y) * w + x] = 0;
        const std::vector<std::string> texts = sheet::ReadTexts(grey.data(), w, h, w);
        out.push_back(texts.size() == 1 ? texts[0] : std::string());
    }
    return out;
}

GreyImage ToPage(const sheet::Sheet& s, int dpi)
{
    // The page as the collector keeps it: the rows of the A4 form.
    return GreyImage(s.page.width, sheet::UsableRows(dpi), s.page.bits.data(), static_cast<size_t>(s.page.stride));
}

// The "driver_" files of the temporary folder (the name keeps the first
// three characters of the prefix).
std::vector<std::string> HeldLabelFiles()
{
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    char host[4096];
    std::vector<std::string> files;
    if (!PlatTest_ToHostPath(temp, host, sizeof host)) return files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(host, ec))
        if (e.path().filename().string().rfind("dri", 0) == 0) files.push_back(e.path().string());
    return files;
}

// Mode A jobs on the A4 sheet form.
class CropJob : public CropJobTest {
protected:
    CropJob() : CropJobTest("cropjob") {}

    static void Prepare(InProcessJob& job, const WCHAR* cropMedium, int dpi)
    {
        PrepareCrop(job, 0, dpi, cropMedium, u"4X4");
    }
};

TEST_F(CropJob, HeldLabelIsPrintedBeforeTheNextPagesFirstLabel)
{
    // Pages of 3 and 2 labels print 1, 2, then 3 with page 2's first, then
    // page 2's last at the end of the job.
    const sheet::Layout layout{203, 1, 3, sheet::Kind::Code128};
    const sheet::Sheet first = sheet::MakeSheet(layout, 1, 3);
    const sheet::Sheet second = sheet::MakeSheet(layout, 4, 2);
    InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
    Prepare(job, u"4X4", 203);

    ASSERT_EQ(job.Page(ToPage(first, 203)), S_OK);
    EXPECT_TRUE(ReadBack(job.spool.bytes).empty());
    ASSERT_EQ(job.Page(ToPage(second, 203)), S_OK);
    EXPECT_EQ(PrintedTexts(ReadBack(job.spool.bytes)), (std::vector<std::string>{"LABEL01", "LABEL02"}));
    EXPECT_EQ(HeldLabelFiles().size(), 2u) << "page 2 and label 3 are held";
    job.End();

    const std::vector<kwprinter::PrintRun> runs = ReadBack(job.spool.bytes);
    EXPECT_EQ(PrintedTexts(runs), (std::vector<std::string>{"LABEL01", "LABEL02", "LABEL03", "LABEL04", "LABEL05"}));
    // The first label carries the setup; labels of the same size send no SIZE again.
    EXPECT_EQ(job.spool.bytes.rfind("SIZE 101.6 mm, 101.6 mm\r\nGAP 3.0 mm, 0 mm\r\n", 0), 0u);
    EXPECT_EQ(job.spool.bytes.find("SIZE", 1), std::string::npos);
    for (const kwprinter::PrintRun& run : runs) {
        EXPECT_EQ(run.stride, 104u);  // 811 dots, truncated
        EXPECT_EQ(run.rows, 811u);
    }
    EXPECT_EQ(job.oem.byCropStatus, CROP_SUCCESSED);
    EXPECT_EQ(job.oem.dwCropPageCount, 2u);
    EXPECT_EQ(job.oem.szHeldLabelFile[0], 0);
    EXPECT_EQ(g_process.nPageCount_Crop, 5u);
    EXPECT_TRUE(HeldLabelFiles().empty());
    EXPECT_EQ(PlatTest_ConsoleMessageCount(), 0);
}

TEST_F(CropJob, SheetAt300DpiComesOutOneLabelPerCellInOrder)
{
    const sheet::Layout layout{300, 2, 5, sheet::Kind::Code128};
    const sheet::Sheet s = sheet::MakeSheet(layout, 1, 10);
    InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
    Prepare(job, u"4X4", 300);
    ASSERT_EQ(job.Page(ToPage(s, 300)), S_OK);
    job.End();
    EXPECT_EQ(PrintedTexts(ReadBack(job.spool.bytes)), s.texts);
    EXPECT_EQ(job.oem.byCropStatus, CROP_SUCCESSED);
}

TEST_F(CropJob, CropWiderThanTheLabelStopsTheJob)
{
    // 20 mm at 203 dpi: 160 printable dots, narrower than every crop.
    m_machine.AddMedium(u"N20", 0, 200, 500);
    const sheet::Layout layout{203, 1, 3, sheet::Kind::Code128};
    InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
    Prepare(job, u"N20", 203);
    for (int p = 0; p < 3; ++p) ASSERT_EQ(job.Page(ToPage(sheet::MakeSheet(layout, 1 + 3 * p, 3), 203)), S_OK);
    job.End();

    EXPECT_TRUE(ReadBack(job.spool.bytes).empty());
    EXPECT_EQ(job.oem.byCropStatus, CROP_BARCODE_TOO_LARGE);
    EXPECT_EQ(job.oem.dwCropPageCount, 1u);
    ASSERT_EQ(PlatTest_ConsoleMessageCount(), 1) << "told once, by the page that failed";
    const std::u16string text = ConsoleText(0);
    EXPECT_EQ(text.rfind(u"A barcode larger than the paper size was detected on page 1.", 0), 0u);
    EXPECT_NE(text.find(u"Page 1 and later of print job was cancelled."), std::u16string::npos);
}

TEST_F(CropJob, NothingFoundIsToldOnlyWhenNoPageYieldedLabels)
{
    const sheet::Layout layout{203, 1, 3, sheet::Kind::Code128};
    const GreyImage blank(1677, sheet::UsableRows(203), [](LONG, LONG) { return BYTE(255); });
    struct Case {
        const char* name;
        bool secondHasLabels;
        size_t runs;
        int messages;
    } cases[] = {
        {"blank page, then labels", true, 3, 0},
        {"two blank pages", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatTest_ClearConsoleMessages();
        InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
        Prepare(job, u"4X4", 203);
        ASSERT_EQ(job.Page(blank), S_OK);
        ASSERT_EQ(job.Page(c.secondHasLabels ? ToPage(sheet::MakeSheet(layout, 1, 3), 203) : blank), S_OK);
        job.End();
        EXPECT_EQ(ReadBack(job.spool.bytes).size(), c.runs);
        ASSERT_EQ(PlatTest_ConsoleMessageCount(), c.messages);
        if (c.messages) {
            EXPECT_EQ(ConsoleText(0), u"No barcodes were detected in the document.");
        }
    }
}

// A held page as the crop page drivers get it, with the given header
// height; the bits are a blank page of 64 x 64.
struct HeldPage {
    std::vector<BYTE> bits = std::vector<BYTE>(64 * 64, 0xFF);
    PageBitmap page{};
    explicit HeldPage(LONG lHeight)
    {
        BITMAPINFOHEADER& bih = page.bmiHeader;
        bih.biSize = sizeof bih;
        bih.biWidth = 64;
        bih.biHeight = lHeight;
        bih.biPlanes = 1;
        bih.biBitCount = 8;
        bih.biSizeImage = static_cast<DWORD>(bits.size());
        page.pBits = bits.data();
    }
};

// A crop medium longer than the model prints is refused like one too wide:
// message 82 and nothing cropped; so is one whose stored side margins leave
// no dot to print on when no spooler form of it corrects them (a damaged
// record: margins of 150 km overflowed the printable width), in either crop
// mode. A page header whose height is the most negative value (it has no
// positive counterpart) gives no crop.
TEST_F(CropJob, PagesTheModelCannotPrintAreRefusedBeforeCropping)
{
    m_machine.AddMedium(u"Long", 0, 1016, 30002);
    m_machine.StoreMedium(u"Damaged", 2, 1016, 1524, 1500000000, 1500000000);
    m_machine.StoreMedium(u"No dot", 0, 1016, 1524, 508, 508);
    struct Case {
        const char* what;
        const WCHAR* medium;
        BYTE byMode;
        LONG lHeight;
        BYTE byStatus;
        int messages;
    } cases[] = {
        {"a blank page", u"4X4", 0, -64, CROP_NOTHING_DETECTED, 0},
        {"a medium 0.2 mm too long", u"Long", 0, 64, CROP_SUCCESSED, 1},
        {"the most negative height", u"4X4", 0, std::numeric_limits<LONG>::min(), CROP_NOTHING_DETECTED, 0},
        {"damaged side margins, mode A", u"Damaged", 0, 64, CROP_SUCCESSED, 1},
        {"damaged side margins, mode B", u"Damaged", 1, 64, CROP_SUCCESSED, 1},
        {"margins as wide as the medium, mode B", u"No dot", 1, 64, CROP_SUCCESSED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatTest_ClearConsoleMessages();
        InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
        Prepare(job, c.medium, 203);
        job.oem.byCropPrintMode = c.byMode;
        HeldPage held(c.lHeight);
        OEMDEV page = job.oem;
        DEVMODEW pub = job.publicDm;
        WriteImage_CropPrint(&job.spool.dev, &held.page, &pub, &page, FALSE);
        EXPECT_EQ(page.byCropStatus, c.byStatus);
        EXPECT_TRUE(job.spool.bytes.empty());
        ASSERT_EQ(PlatTest_ConsoleMessageCount(), c.messages);
        if (c.messages) {
            EXPECT_EQ(ConsoleText(0), u"Select a media size supported by your printer.");
        }
    }
}

TEST_F(CropJob, HeldLabelFileIsReadOnlyWhenThisJobMadeIt)
{
    enum Tamper { None, Truncated, Foreign };
    for (Tamper t : {None, Truncated, Foreign}) {
        SCOPED_TRACE(t);
        g_process.Reset();
        InProcessJob job(m_machine.hPrinter, u"A4", 0, 0);
        Prepare(job, u"2X4", 203);
        std::vector<BYTE> bits(100 * 50, 0);
        SURFOBJ label{};
        label.sizlBitmap = SIZEL{100, 50};
        label.cjBits = static_cast<ULONG>(bits.size());
        label.pvBits = label.pvScan0 = bits.data();
        label.lDelta = 100;
        WriteImage_CropPrint_PageOut_Tmp(&label, &job.spool.dev);
        ASSERT_NE(job.oem.szHeldLabelFile[0], 0);
        const std::string host = m_machine.HostPath(job.oem.szHeldLabelFile);
        ASSERT_EQ(std::filesystem::file_size(host), 8u + 100 * 50);

        std::string foreign;
        if (t == Truncated) std::filesystem::resize_file(host, 8 + 100 * 49);
        if (t == Foreign) {
            // The block names a file this process did not make.
            WCHAR temp[MAX_PATH] = {}, other[MAX_PATH] = {};
            GetTempPathW(MAX_PATH, temp);
            ASSERT_NE(GetTempFileNameW(temp, u"other", 0, other), 0u);
            foreign = m_machine.HostPath(other);
            std::filesystem::copy_file(host, foreign, std::filesystem::copy_options::overwrite_existing);
            SetText(job.oem.szHeldLabelFile, other);
        }

        CropPrintSettings settings{};
        settings.oemDevmode = job.oem;
        GetBuiltInMediaDefaults(kTestDriver, u"2X4", &settings.oemDevmode.Media);
        BYTE block[CROP_MODEL_NAME_BLOCK_SIZE];
        BuildModelNameBlock(job.oem.szDriverName, block);
        settings.pModelNameBlock = block;
        WriteImage_CropPrint_PageOut_Spooler_FromTmp(&settings, block, &job.spool.dev, TRUE);

        EXPECT_EQ(ReadBack(job.spool.bytes).size(), t == None ? 1u : 0u);
        EXPECT_EQ(job.oem.szHeldLabelFile[0], 0);
        if (t == Foreign) {
            EXPECT_TRUE(std::filesystem::exists(foreign)) << "another's file is left alone";
            std::filesystem::remove(foreign);
            std::filesystem::remove(host);
        } else {
            EXPECT_FALSE(std::filesystem::exists(host));
        }
    }
}

TEST(CropRunner, TwoSheetsOfTenLabelsInOneJobGiveTwentyLabels)
{
    // Two A4 sheets at 300 dpi through the print-job runner as a user prints
    // them. The runner hands each sheet over at the printable area of the A4
    // form, as the printing host renders it (the sheet shrunk to fit), so the
    // page collection completes each page exactly and every label comes out.
    TestMachine machine("croprunner");  // KW_MACHINE for the programs too
    auto run = [&](const std::string& command) {
        const int rc = std::system((command + " >>'" + machine.dir + "/out.txt' 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    auto output = [&] {
        std::ifstream in(machine.dir + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(run(std::string("'") + KW_MACHINE_TOOL + "' init"), 0) << output();
    ASSERT_EQ(run(std::string("'") + KW_MACHINE_TOOL + "' add-printer Sheets " + ShellArg(kHK81)), 0)
        << output();
    const sheet::Layout layout{300, 2, 5, sheet::Kind::Code128};
    std::vector<std::string> expected;
    std::string pages;
    for (int n = 0; n < 2; ++n) {
        const sheet::Sheet s = sheet::MakeSheet(layout, 1 + 10 * n, 10);
        const std::string path = machine.dir + "/sheet" + std::to_string(n + 1) + ".pgm";
        std::ofstream out(path, std::ios::binary);
        out << "P5\n" << s.page.width << " " << s.page.height << "\n255\n";
        for (int32_t y = 0; y < s.page.height; ++y)
            out.write(reinterpret_cast<const char*>(&s.page.bits[static_cast<size_t>(y) * s.page.stride]),
                      s.page.width);
        pages += " '" + path + "'";
        expected.insert(expected.end(), s.texts.begin(), s.texts.end());
    }
    const std::string spool = machine.dir + "/job.prn";
    ASSERT_EQ(run(std::string("'") + KW_RUNJOB + "' --printer Sheets --form A4 --set byCropPrint=1 "
                  "--set byCropPrintMode=0 --set szLabelPaperSize=4X4 --out '" + spool + "'" + pages),
              0)
        << output();
    EXPECT_NE(output().find("page 2: 2480 x 3507 dots shrunk"), std::string::npos) << output();
    std::ifstream in(spool, std::ios::binary);
    EXPECT_EQ(PrintedTexts(ReadBack(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))),
              expected);
}

TEST(CropLabelOut, LabelSizeIsTruncatedFromTheCropMedium)
{
    // 2X4 at 203 dpi: 405.99... x 811.99... dots give 405 x 811, also for a
    // landscape job (labels are never given the quarter turn).
    for (short orientation : {1, 2}) {
        SCOPED_TRACE(orientation);
        OEMDEV crop{};
        crop.dwDpi = 203;
        crop.fPrintWidth = 104.0f;
        GetBuiltInMediaDefaults(kTestDriver, u"2X4", &crop.Media);
        OEMDEV live = crop;
        live.dwScaleX = live.dwScaleY = 1000;
        live.by180Rotation = 1;
        DEVMODEW pub{};
        pub.dmOrientation = orientation;
        std::vector<BYTE> bits(300 * 120, 255);
        for (int y = 0; y < 40; ++y) bits[static_cast<size_t>(y) * 300] = 0;
        SURFOBJ label{};
        label.sizlBitmap = SIZEL{300, 120};
        label.cjBits = static_cast<ULONG>(bits.size());
        label.pvBits = bits.data();
        MonoBitmap image;
        ASSERT_EQ(PrepareCropLabelImage(&label, &crop, &live, &pub, &image), PAGE_IMAGE_OK);
        EXPECT_EQ(image.lWidth, 405);
        EXPECT_EQ(image.lHeight, 811);
    }
}

TEST(CropLabelOut, MediumWiderThanTheHeadPlacesEveryLabelAlike)
{
    // A 108 mm medium on a 104 mm head: the side margins move under the head
    // for each label, from the medium as it is, so the labels of a page all
    // come out the same and the shared crop medium keeps its margins.
    OEMDEV crop{};
    crop.dwDpi = 203;
    crop.fPrintWidth = 104.0f;
    GetBuiltInMediaDefaults(kTestDriver, u"4X4", &crop.Media);
    crop.Media.fMediaWidth = 108.0f;
    crop.Media.fMarginLeft = crop.Media.fMarginRight = 3.0f;
    OEMDEV live = crop;
    live.dwScaleX = live.dwScaleY = 1000;
    live.by180Rotation = 1;
    const OEMDEV before = crop;
    DEVMODEW pub{};
    pub.dmOrientation = 1;
    std::vector<std::vector<BYTE>> images;
    for (int label = 0; label < 4; ++label) {
        std::vector<BYTE> bits(400 * 200, 255);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 8; ++x) bits[static_cast<size_t>(y) * 400 + x] = 0;
        SURFOBJ so{};
        so.sizlBitmap = SIZEL{400, 200};
        so.cjBits = static_cast<ULONG>(bits.size());
        so.pvBits = bits.data();
        MonoBitmap image;
        ASSERT_EQ(PrepareCropLabelImage(&so, &crop, &live, &pub, &image), PAGE_IMAGE_OK);
        images.emplace_back(image.pBits, image.pBits + static_cast<size_t>(image.lStride) * image.lHeight);
        image.Free();
    }
    for (int label = 1; label < 4; ++label) EXPECT_EQ(images[label], images[0]) << "label " << label + 1;
    EXPECT_EQ(crop.Media.fMarginLeft, before.Media.fMarginLeft);
    EXPECT_EQ(crop.Media.fMarginRight, before.Media.fMarginRight);
}

TEST(CropPrintSizes, PrintableLabelSizeInDots)
{
    struct Case {
        BYTE type;
        float width, length, left, right, top, bottom;
        DWORD dpi;
        LONG w, l;
    } cases[] = {
        {0, 50.8f, 101.6f, 0, 0, 0, 0, 203, 406, 812},   // half up, unlike the crop label's 405 x 811
        {0, 101.6f, 101.6f, 1.4f, 1.4f, 5, 5, 300, 1200 - 17 - 17, 1200},
        {3, 101.6f, 152.4f, 0, 0, 2, 3, 203, 812, 1218 - 16 - 24},
        {2, 101.6f, 152.4f, 0, 0, 2, 3, 203, 812, 1218},  // margins top and bottom only for type 3
    };
    for (const Case& c : cases) {
        LabelMediaRecord m{};
        m.byMediaType = c.type;
        m.fMediaWidth = c.width;
        m.fMediaLength = c.length;
        m.fMarginLeft = c.left;
        m.fMarginRight = c.right;
        m.fMarginTop = c.top;
        m.fMarginBottom = c.bottom;
        EXPECT_EQ(CropPrint::GetPrintableLabelWidth(&m, c.dpi), c.w);
        EXPECT_EQ(CropPrint::GetPrintableLabelLength(&m, c.dpi), c.l);
    }
}

}  // namespace
