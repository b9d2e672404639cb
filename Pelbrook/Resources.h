// The media manager's own images as its resource tables carry them.
#pragma once

#include <windows.h>

#define MEDIA_MANAGER_ICON_SIZE 32

// The application's icon (IDR_MAINFRAME), for the image tables of the
// program and of its satellite.
const RESOURCE_IMAGE* MediaManagerIcons(UINT* pcEntries);
