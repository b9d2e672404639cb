// Everything the platform declares.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "unknwn.h"
#include "objbase.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "wingdi.h"
#include "winddi.h"
#include "winspool.h"
#include "winuser.h"
#include "commdlg.h"
#include "shellapi.h"
#include "wtsapi32.h"
#include "gdiplus.h"
#include "shlwapi.h"
#include "crt_wide.h"
#include "strsafe.h"
#include "restable.h"

// Everything declared here is part of the platform's public face; the
// library hides all other symbols.
#pragma GCC visibility push(default)

#pragma GCC visibility pop
