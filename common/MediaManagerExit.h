// The exit codes of the media manager's process, for the program that
// started it: anything but MEDIA_MANAGER_EXIT_DONE means that the work of the
// command line was not done.
#pragma once

#define MEDIA_MANAGER_EXIT_DONE 0
#define MEDIA_MANAGER_EXIT_NOT_INSTALLED 1   // the program lies outside the system directory
#define MEDIA_MANAGER_EXIT_RUNNING 2         // another media manager runs on the machine
#define MEDIA_MANAGER_EXIT_COMMAND_LINE 3    // the command line is none the driver writes
#define MEDIA_MANAGER_EXIT_NO_PRINTER 4      // no local printer of that name
#define MEDIA_MANAGER_EXIT_IMPORT_FAILED 5   // the settings file's media were not imported
#define MEDIA_MANAGER_EXIT_STORE_UNREADABLE 6  // the media store could not be read: the list was closed
