// What a person sees of a headless dialog or property sheet: a picture of
// the window drawn from its controls (boxes, texts, lists, ticks, pictures),
// and a listing of its controls with their state.  Used by the host programs
// that open the printing preferences and the media manager.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dialogview {

// An RGB picture: width x height values 0xRRGGBB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Draws a top-level window and everything visible in it, frame and caption
// included.  A property sheet gets tabs above its pages with these titles
// (in page order); the current page's tab is raised.
Picture DrawWindow(HWND hWnd, const std::vector<std::u16string>& tabTitles = {});

// Writes the picture as an 8-bit RGB PNG file; false with a reason.
bool WritePng(const Picture& picture, const std::string& path, std::string* pError);

// One line per visible control of the window, in tab order, child dialogs
// (property pages) indented under a line of their own:
//   "  1134 edit     \"1\"", "  1037 check    [x] \"C&ollate\" [disabled]", ...
std::vector<std::string> DescribeControls(HWND hWnd);

// The window's text as UTF-8.
std::string WindowText(HWND hWnd);

}  // namespace dialogview
