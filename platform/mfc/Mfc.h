// The framework's own helpers, shared by its source files.
#pragma once

// Drops the objects of windows that no longer exist: temporary objects are
// deleted, attached ones let go of their window.
void AfxDropDeadWindows();
