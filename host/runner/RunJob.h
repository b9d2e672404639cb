// One print job driven through the render plug-in as the printing host does.
#pragma once

#include "JobSettings.h"

// Runs the job; returns the process exit code (0 when the job ran to its end).
int RunJob(const JobOptions& options);
