// The machine unit: everything the platform's libraries share about the one
// machine they stand in for. Each part has a header of its own; this one
// brings them all in. Internal to the platform.
#pragma once

#include "machine/Faults.h"
#include "machine/FileIo.h"
#include "machine/Folder.h"
#include "machine/Lock.h"
#include "machine/Paths.h"
#include "machine/Text.h"
