// The stand-in programs drive the UI plug-in as the spooler and the printing
// host do: installing a printer fires its printer event, and a print job's
// settings go through the plug-in's defaults and merge.

#include "UiTestSupport.h"

#include <cstdio>
#include <fstream>

using namespace uitest;

namespace {

class HostTest : public MachineTest {
protected:
    int Run(const std::string& command)
    {
        const std::string line = "KW_MACHINE='" + folder_ + "' " + command + " >/dev/null 2>&1";
        return std::system(line.c_str());
    }
};

TEST_F(HostTest, InstallingAPrinterWritesItsMediaAndRegistration)
{
    ASSERT_EQ(Run(std::string(KW_MACHINE_EXE) + " init"), 0);
    ASSERT_EQ(Run(std::string(KW_MACHINE_EXE) + " add-printer 'Dock 3' " + ShellArg(kPX120)), 0);
    PlatTest_SetMachineFolder(folder_.c_str());  // read what the other process wrote
    EXPECT_EQ(ReadString(std::u16string(u"SOFTWARE\\Quenwick Systems\\Quill-mark\\Driver\\3.0\\") + kPX120,
                         u"Info Dll"),
              u"qwpx120tf6.dll");
    EXPECT_EQ(ReadDword(FormsKey(u"Dock 3") + u"\\4X6", u"mmLabelLength"), 1524);
    EXPECT_EQ(ReadDword(FormsKey(u"Dock 3") + u"\\2X4", u"mmLabelWidth"), 508);
}

TEST_F(HostTest, AJobGoesThroughTheUiPluginsMerge)
{
    ASSERT_EQ(Run(std::string(KW_MACHINE_EXE) + " init"), 0);
    ASSERT_EQ(Run(std::string(KW_MACHINE_EXE) + " add-printer Dock " + ShellArg(kHK80)), 0);
    const std::string page = folder_ + "/page.pgm";
    {
        std::ofstream out(page, std::ios::binary);
        out << "P5\n8 8\n255\n" << std::string(32, '\xff') << std::string(32, '\0');
    }
    // The merge registers the sheet form of the job's unit on the printer.
    ASSERT_EQ(Run(std::string(KW_RUNJOB_EXE) + " --printer Dock --form 2X4 --out '" + folder_ +
                  "/job.prn' --set byUnit=0 '" + page + "'"),
              0);
    PlatTest_SetMachineFolder(folder_.c_str());
    Printer h(u"Dock");
    EXPECT_NE(FormPosition(h.get(), u"215.9 mm X 297 mm"), 0);
    EXPECT_EQ(FormPosition(h.get(), u"8.5\" X 11.69\""), 0);
}

}  // namespace
