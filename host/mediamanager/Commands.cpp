/*
 * Checks the whole media-manager command line before any dialog opens. ParseCommands reads the
 * words from left to right and turns each verb, with the words that follow it, into a
 * MediaCommand. It stops at the first verb, name, field or value it cannot use and gives the
 * reason. Values are checked against the rules the editor applies: word lists for type, method and
 * sensor, the form of the text for number fields, and length and backslash for names.
 * MediaTypeIndex and PrintMethodIndex return a word's position in its list, and the run uses that
 * position to pick the editor's list entry.
 */
#include "Commands.h"

#include <algorithm>
#include <map>

const char kCommandHelp[] =
    "Commands, done in order in one media list:\n"
    "  list                        print the entries of the media list and its buttons\n"
    "  show                        print every control of the media list with its state\n"
    "  new NAME FIELD=VALUE...     New..., type the medium into the editor, OK\n"
    "  edit NAME FIELD=VALUE...    select NAME, Edit..., change the fields, OK\n"
    "  delete NAME                 select NAME, Delete, confirm with Delete\n"
    "  ... cancel                  after new, edit or delete: Cancel instead of OK or Delete\n"
    "Fields, typed in the editor as a person types them (numbers in the run's unit):\n"
    "  name=TEXT                   a new name (edit only; at most 31 characters, no \\)\n"
    "  type=die-cut|marks|fixed|variable   media type (fixed, variable: continuous)\n"
    "  method=printer|direct|transfer      print method\n"
    "  width= length= left= right= top= bottom=   size and margins (top and bottom:\n"
    "                              variable continuous media only)\n"
    "  sensor=printer|own          the printer's own gap or mark settings, or those below\n"
    "  gap= gap-offset= mark= mark-offset=   gap height and offset (die-cut), mark height\n"
    "                              and offset (marks); they need sensor=own, or (edit) a\n"
    "                              medium that has its own sensor settings\n"
    "Without commands the list is printed.\n";

namespace {

// These fields take numbers. The gap and mark fields among them are sensor fields, which
// ParseCommands also collects so it can check them against sensor=own.
const char* const kNumberFields[] = {"width",  "length", "left",       "right", "top",
                                     "bottom", "gap",    "gap-offset", "mark",  "mark-offset"};

bool IsNumberField(const std::string& field)
{
    return std::find(std::begin(kNumberFields), std::end(kNumberFields), field) != std::end(kNumberFields);
}

// What the editor's number fields take: digits and one point, seven
// characters at most, a minus in front only for the gap offset.
bool IsNumberText(const std::string& field, const std::string& value)
{
    // The length is counted in bytes. For example, "12.5" passes, "1234.567" has 8 characters and
    // fails, "." fails because it has no digit, and "1.2.3" fails because it has two points.
    if (value.empty() || value.size() > 7)
        return false;
    int points = 0, digits = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '.')
            ++points;
        else if (c == '-' && i == 0 && field == "gap-offset")
            continue;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    return points <= 1 && digits > 0;
}

// A medium name as the editor takes it: not empty, at most 31 UTF-16
// characters (counted here as UTF-8 code points), no backslash.
bool IsMediumName(const std::string& name)
{
    size_t characters = 0;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so each code point
    // counts once. For example, "Étiquette" is 10 bytes but 9 characters.
    for (unsigned char c : name)
        characters += (c & 0xC0) != 0x80;
    return !name.empty() && characters <= 31 && name.find('\\') == std::string::npos;
}

}  // namespace

int MediaTypeIndex(const std::string& value)
{
    // The indices follow the order of the words in the help text. Any other word gives -1,
    // including a different case such as "Marks".
    static const std::map<std::string, int> types = {{"die-cut", 0}, {"marks", 1}, {"fixed", 2}, {"variable", 3}};
    auto it = types.find(value);
    return it == types.end() ? -1 : it->second;
}

int PrintMethodIndex(const std::string& value)
{
    static const std::map<std::string, int> methods = {{"printer", 0}, {"direct", 1}, {"transfer", 2}};
    auto it = methods.find(value);
    return it == methods.end() ? -1 : it->second;
}

bool ParseCommands(const std::vector<std::string>& words, std::vector<MediaCommand>* pCommands, std::string* pError)
{
    static const std::map<std::string, MediaCommand::Verb> verbs = {{"list", MediaCommand::List},
                                                                    {"show", MediaCommand::Show},
                                                                    {"new", MediaCommand::New},
                                                                    {"edit", MediaCommand::Edit},
                                                                    {"delete", MediaCommand::Delete}};
    // The loop header has no step. Each pass advances i past the verb, name, fields and cancel
    // that it consumes.
    for (size_t i = 0; i < words.size();) {
        auto verb = verbs.find(words[i]);
        if (verb == verbs.end()) {
            *pError = "\"" + words[i] + "\" is no command (list, show, new, edit, delete)";
            return false;
        }
        MediaCommand command;
        command.verb = verb->second;
        // what refers to the verb word before i moves past it. Every error message for this
        // command starts with it.
        const std::string& what = words[i++];
        // list and show take no name, fields or cancel. A "cancel" after them is read as the next
        // verb and rejected.
        if (command.verb == MediaCommand::List || command.verb == MediaCommand::Show) {
            pCommands->push_back(command);
            continue;
        }
        if (i >= words.size()) {
            *pError = what + " needs the name of a medium";
            return false;
        }
        // Only new checks the form of the name here. For edit and delete, the name must match a
        // list entry, and the run checks that when it selects the medium.
        command.medium = words[i++];
        if (command.verb == MediaCommand::New && !IsMediumName(command.medium)) {
            *pError = "new \"" + command.medium + "\": a medium name has 1 to 31 characters and no backslash";
            return false;
        }
        bool sensorOwn = false;
        std::vector<std::string> sensorFields;
        // Fields are read while the words contain '='. delete takes none, so "x=y" after delete is
        // read as a verb and rejected.
        for (; command.verb != MediaCommand::Delete && i < words.size() && words[i].find('=') != std::string::npos;
             ++i) {
            const size_t eq = words[i].find('=');
            // The word is split at the first '=', so "name=a=b" gives the value "a=b". "width="
            // gives an empty value, which IsNumberText rejects.
            FieldValue f{words[i].substr(0, eq), words[i].substr(eq + 1)};
            const std::string where = what + " \"" + command.medium + "\": " + f.field + "=" + f.value;
            if (f.field == "name") {
                if (command.verb != MediaCommand::Edit || !IsMediumName(f.value)) {
                    *pError = where + ": a new name is given with edit and has 1 to 31 characters, no backslash";
                    return false;
                }
            } else if (f.field == "type") {
                if (MediaTypeIndex(f.value) < 0) {
                    *pError = where + ": the type is die-cut, marks, fixed or variable";
                    return false;
                }
            } else if (f.field == "method") {
                if (PrintMethodIndex(f.value) < 0) {
                    *pError = where + ": the method is printer, direct or transfer";
                    return false;
                }
            } else if (f.field == "sensor") {
                if (f.value != "printer" && f.value != "own") {
                    *pError = where + ": the sensor setting is printer or own";
                    return false;
                }
                // A later sensor= overrides an earlier one. This matches the run, where the last
                // value given counts.
                sensorOwn = f.value == "own";
            } else if (IsNumberField(f.field)) {
                if (!IsNumberText(f.field, f.value)) {
                    *pError = where + ": a number of at most 7 characters, digits and one point" +
                              (f.field == "gap-offset" ? std::string(", a minus in front") : std::string());
                    return false;
                }
                // rfind with position 0 tests whether the field starts with the prefix, so this
                // matches gap, gap-offset, mark and mark-offset.
                if (f.field.rfind("gap", 0) == 0 || f.field.rfind("mark", 0) == 0)
                    sensorFields.push_back(f.field);
            } else {
                *pError = where + ": no such field; --help lists them";
                return false;
            }
            // Repeated fields are kept in the order given. The run uses the last one.
            command.fields.push_back(f);
        }
        // A new medium starts with the printer's settings; a medium being
        // edited may have its own already (the editor tells).
        if (!sensorFields.empty() && !sensorOwn && command.verb == MediaCommand::New) {
            *pError = what + " \"" + command.medium + "\": " + sensorFields.front() +
                      "= is typed only with sensor=own (otherwise the printer's own settings are used)";
            return false;
        }
        // An optional cancel ends new, edit or delete, as in "delete Old cancel". Any other word
        // without '=' ends the command and is read as the next verb.
        if (i < words.size() && words[i] == "cancel") {
            command.cancel = true;
            ++i;
        }
        pCommands->push_back(command);
    }
    // With no words, one default MediaCommand is added. Its verb is List, so running without
    // commands prints the list.
    if (pCommands->empty())
        pCommands->push_back(MediaCommand{});
    return true;
}
