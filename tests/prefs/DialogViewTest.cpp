// The drawing and the listing of a dialog as a person sees it: what is
// visible is drawn and listed in its state, what is hidden is not, and the
// PNG file holds the picture; and the script that acts on the sheet as a
// person does.
#include "SheetFixture.h"

#include <png.h>
#include <platform_test.h>

#include <algorithm>
#include <cstdio>

#include "DialogView.h"
#include "Script.h"

namespace prefstest {
namespace {

// A control's rectangle on the sheet's picture.
RECT OnPicture(HWND hControl, HWND hTop)
{
    RECT top = {}, r = {};
    GetWindowRect(hTop, &top);
    GetWindowRect(hControl, &r);
    OffsetRect(&r, -top.left, -top.top);
    return r;
}

int DarkPixels(const dialogview::Picture& p, const RECT& r)
{
    int dark = 0;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, p.height); ++y)
        for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, p.width); ++x)
            if ((p.At(x, y) & 0xFF) < 0x60)
                ++dark;
    return dark;
}

bool ReadPng(const std::string& path, dialogview::Picture* pPicture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    pPicture->width = static_cast<int>(image.width);
    pPicture->height = static_cast<int>(image.height);
    pPicture->pixels.clear();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pPicture->pixels.push_back((uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2]);
    return true;
}

TEST_F(SheetTest, PictureShowsWhatIsVisibleInItsState)
{
    Open(kHK80);
    Enter(IDC_COPIES_EDIT, u"2");
    const dialogview::Picture before = dialogview::DrawWindow(Sheet(), {u"Basic", u"Other"});
    RECT window = {};
    GetWindowRect(Sheet(), &window);
    EXPECT_EQ(before.width, window.right - window.left);
    EXPECT_EQ(before.height, window.bottom - window.top);

    // Texts are drawn; the hidden crop-print button is not.
    EXPECT_GT(DarkPixels(before, OnPicture(Item(IDC_COPIES_LABEL), Sheet())), 20);
    EXPECT_EQ(DarkPixels(before, OnPicture(Item(IDC_CROP_PRINT_BUTTON), Sheet())), 0);
    // A tick appears in the box, and only there.
    const RECT box = OnPicture(Item(IDC_COLLATE), Sheet());
    const RECT tick = {box.left, box.top, box.left + 13, box.bottom};
    Click(IDC_COLLATE);
    const dialogview::Picture after = dialogview::DrawWindow(Sheet(), {u"Basic", u"Other"});
    EXPECT_GT(DarkPixels(after, tick), DarkPixels(before, tick) + 10);
    int changed = 0;
    for (size_t i = 0; i < after.pixels.size(); ++i)
        changed += after.pixels[i] != before.pixels[i];
    EXPECT_LT(changed, 13 * 13);

    const std::string path = folder_ + "/basic.png";
    std::string error;
    ASSERT_TRUE(dialogview::WritePng(after, path, &error)) << error;
    dialogview::Picture read;
    ASSERT_TRUE(ReadPng(path, &read));
    EXPECT_EQ(read.width, after.width);
    EXPECT_EQ(read.height, after.height);
    EXPECT_TRUE(read.pixels == after.pixels);
    EXPECT_FALSE(dialogview::WritePng(after, folder_ + "/missing/basic.png", &error));
    EXPECT_NE(error.find("missing/basic.png"), std::string::npos);
}

TEST_F(SheetTest, ListingShowsTheControlsOfTheCurrentPage)
{
    Open(kHK80);
    Click(IDC_COLLATE);  // disabled with one copy: nothing happens
    const std::vector<std::string> lines = dialogview::DescribeControls(Sheet());
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("  page \"Basic\""));
    EXPECT_TRUE(has("     1134 edit     \"1\""));
    EXPECT_TRUE(has("     1037 check    [ ] \"C&ollate\" [disabled]"));
    EXPECT_TRUE(has("     1135 arrows   1 (1 to 9999)"));
    EXPECT_TRUE(has("     1178 list     \"After Every Label\" (1 of 4: After Every Label | After idential copies | "
                    "After Print Job | After a Specified Interval) [disabled]"));
    EXPECT_TRUE(has("     1187 picture  image 135"));
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(" 1188 "), std::string::npos) << "the hidden crop-print button is not listed";
        EXPECT_EQ(line.find(" 1194 "), std::string::npos) << "nor the hidden looks of the preset buttons";
    }
}

// A command with a dialog block that its control cannot take opens nothing;
// the script it queued for that dialog is dropped with its run, so the next
// dialog runs the script queued for it.
TEST_F(SheetTest, ACommandItsControlCannotTakeLeavesNoScriptForTheNextDialog)
{
    Open(kHK80);
    for (const char* text : {"tick Copies {\n}\n", "pick Collate x {\n}\n"}) {
        SCOPED_TRACE(text);
        std::vector<ScriptCommand> commands;
        std::string error;
        ASSERT_TRUE(ParseScript(text, &commands, &error)) << error;
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            ScriptRunner runner(*sheet_, "", out);
            EXPECT_FALSE(runner.Run(commands));
            EXPECT_NE(runner.Error().find("line 1: \"Co"), std::string::npos) << runner.Error();
        }
        std::fclose(out);
        HWND opened = nullptr;
        OnNextDialog([&opened](HWND dlg) {
            opened = dlg;
            PlatTest_Click(GetDlgItem(dlg, IDC_ADVANCED_OK));
        });
        ASSERT_TRUE(Click(IDC_ADVANCED_BUTTON));
        EXPECT_NE(opened, nullptr) << "the Advanced dialog ran the script queued for it";
    }
}

}  // namespace
}  // namespace prefstest
