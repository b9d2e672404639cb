// The work kw-mediamanager does in the media manager's dialogs: the commands
// of its command line, checked before anything runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One field of the media editor as the command line gives it.
struct FieldValue {
    std::string field;  // name, type, method, width, ..., mark-offset
    std::string value;
};

struct MediaCommand {
    enum Verb { List, Show, New, Edit, Delete } verb = List;
    std::string medium;               // the name in the list (new: the name typed)
    std::vector<FieldValue> fields;   // new and edit, in the order given
    bool cancel = false;              // new, edit, delete: Cancel instead of OK or Delete
};

// What the command line's fields mean, for the usage text.
extern const char kCommandHelp[];

// Reads the commands from the words after the options; false with the
// reason when a command, a field or a value cannot be used.
bool ParseCommands(const std::vector<std::string>& words, std::vector<MediaCommand>* pCommands, std::string* pError);

// The index of a media type ("die-cut", "marks", "fixed", "variable") or
// print method ("printer", "direct", "transfer") value; -1 for another text.
int MediaTypeIndex(const std::string& value);
int PrintMethodIndex(const std::string& value);
