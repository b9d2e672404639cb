// The record of file and folder dialogs and the queued folder answers,
// shared with shell32's folder browser. Internal.
#pragma once

#include <string>

#include "platform_test.h"

namespace kw::comdlg {
void RecordDialog(const PLATTEST_FILE_DIALOG& rec);
// The next folder answer: false when none is queued; cancelled for a null one.
bool NextFolderAnswer(std::u16string& path, bool& cancelled);
}  // namespace kw::comdlg
