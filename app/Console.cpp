/*
 * Carries out one console command and returns its exit code. RunConsole turns the arguments into a
 * Request, finds its row in kCommands and calls that row's function with a Session, which holds
 * the state of the link, the transaction and the memory. Commands that work on one actuator check
 * their files and options first, then call Session::choose and Session::read, in that order:
 * choose sets the device id and opens the history event that the later steps fill in. RunConsole
 * adds the event when the command is over. A batch restore gives each actuator a Session of its
 * own.
 */
#include "app/Console.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>

#include "configfile/Batch.h"
#include "configfile/Comparison.h"
#include "configfile/ConfigurationFile.h"
#include "configfile/RestoreDialogue.h"
#include "configfile/Template.h"
#include "device/ActuatorImage.h"
#include "device/Identity.h"
#include "device/ImageReader.h"
#include "device/Memory.h"
#include "device/UnitPairs.h"
#include "history/EventFormats.h"
#include "link/Transaction.h"
#include "screen/Commissioning.h"
#include "screen/Report.h"
#include "screen/Summary.h"
#include "store/FileFolders.h"
#include "store/XmlFile.h"

namespace mx::app {

using configfile::ComparedRow;
using configfile::Configuration;
using configfile::Problem;
using configfile::RowKind;
using param::Id;

namespace {

// The language of the messages, the summary and the report entry. The PDF report is the one output
// for which the command line can name another.
constexpr char kLanguage[] = "English";
constexpr char kNoEtorq[] = "no e-Torq actuator is attached";

// What the command line asks for.
struct Request {
    // Empty means that the line could not be understood; RunConsole tests this field before it
    // looks up the command.
    std::string command;
    std::vector<std::string> operands;
    // Optional rather than a special number, so that an id of 0 can still be named.
    std::optional<int32_t> device;
    bool json = false;
    bool yes = false;
    bool all = false;           // restore: into every attached e-Torq actuator
    bool templateOnly = false;  // save: the settings alone
    // An empty text counts as no comment: ReadRequest works out which options were given from
    // whether this field, csv, pdf and language are empty.
    std::string comment;
    std::optional<int64_t> serial;
    std::string csv;
    std::string pdf;
    std::string language;
};

// The options a command takes.
constexpr unsigned kDeviceFlag = 1;
// Each option is one bit, so a command's options can be joined with | and checked with one mask. A
// new option needs its bit here, its parsing and its place in the mask of ReadRequest, the rows of
// kCommands that accept it, and its text in ConsoleHelp.
constexpr unsigned kJsonFlag = 2;
constexpr unsigned kYesFlag = 4;
constexpr unsigned kCommentFlag = 8;
constexpr unsigned kSerialFlag = 16;
constexpr unsigned kCsvFlag = 32;
constexpr unsigned kPdfFlag = 64;
constexpr unsigned kLanguageFlag = 128;
constexpr unsigned kAllFlag = 256;
constexpr unsigned kTemplateFlag = 512;

// Declared ahead because the run pointer of Command names it before the class is defined.
class Session;

// A row of kCommands. ReadRequest takes the number of operands and the accepted options from it,
// ConsoleHelp the usage text, and RunConsole the function and the history operation.
struct Command {
    std::string_view name;
    std::string_view operand;  // "" when the command takes none
    // When the user gives this operand, ReadRequest accepts no options at all, whatever flags
    // says.
    std::string_view second;   // an optional second one, "" when there is none
    unsigned flags;
    std::string_view help;
    // Returns the process exit code. By then it has told the user of any failure itself.
    int (*run)(Session&, const Request&);
    // What the history calls the command's work on the actuator; nothing for a command that
    // does none.
    std::optional<history::Operation> event;
};

// Pads on the right to the given width, then adds one blank as a gutter, so width 10 takes 11
// columns. A longer text is not cut: it shifts the rest of its row but stays apart from the next
// column.
std::string Padded(std::string text, size_t width) {
    // Columns count characters, not the bytes of their UTF-8 form.
    size_t characters = 0;
    for (const unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The two bytes C3 A9
        // give C0 and 80 under the mask, so they count as one character.
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    if (characters < width) {
        text.append(width - characters, ' ');
    }
    return text + " ";
}

// One exchange with the actuator after another, over the device library, as the window runs
// them; every failure box goes to standard error.
class Session {
  public:
    // The lambda captures this, so a Session must stay where it was built; RestoreOne therefore
    // constructs it in place. The members are initialised in the order of their declaration, which
    // puts state_ before the transaction and the memory that take it.
    explicit Session(Console& console)
        : console_(console),
          transaction_(console.device, console.services, state_.link),
          memory_(transaction_, state_, [this] { return T("MXA/MXB Absent"); }) {}

    Console& console() { return console_; }
    Memory& memory() { return memory_; }
    std::string T(const std::string& key, const std::string& caption = "") {
        return console_.store.TraduitMessage(kLanguage, key, caption);
    }

    // Tells the user and marks the event, then hands the code back so that a caller can return it
    // directly. Calling it twice prints two lines, but the event keeps the first: after a failed
    // read, Save adds "nothing was saved" without replacing the reason.
    int fail(int code, const std::string& text) {
        // The count of repeated boxes belongs to the message before this one, so it has to be
        // printed first.
        flushBoxes();
        console_.err << "eTorqMX33: " << text << "\n";
        return ended(code, text);
    }
    // The event ends as a failure with `code` (a cancel for kNotConfirmed), told elsewhere.
    int ended(int code, const std::string& text) {
        // The first failure is the one the event keeps.
        if (event_ && !ended_) {
            // Only a refused confirmation counts as cancelled; every other code passed here,
            // kDifferent included, is recorded as a failure.
            event_->outcome =
                code == kNotConfirmed ? history::Outcome::Cancelled : history::Outcome::Failed;
            // The step is copied at this moment, so step() must be called before the work that may
            // fail, not after it.
            event_->step = step_;
            event_->detail = text;
            // From here on later failures and done() leave the event as it is.
            ended_ = true;
        }
        return code;
    }

    // The history's event of the command: made once the actuator is chosen, added at the end.
    void recordAs(std::optional<history::Operation> operation) { operation_ = operation; }
    // Null until choose has succeeded in a session that was given an operation.
    history::Event* event() { return event_ ? &*event_ : nullptr; }
    // What the command does now, for the event of a failure.
    void step(std::string name) { step_ = std::move(name); }
    // Sets the detail alone and leaves the outcome as NewEvent made it. After a failure it does
    // nothing, so a command may call it without checking.
    void done(std::string detail) {
        if (event_ && !ended_) {
            event_->detail = std::move(detail);
        }
    }
    // Does nothing when no actuator was chosen, so a command that fails before that leaves no
    // entry in the history.
    void addEvent() {
        if (event_) {
            // The event carries the time at which the command ended, not the time it was opened.
            event_->time = console_.services.clock.now();
            console_.history.add(*event_);
            flushBoxes();
        }
    }
    void flushBoxes() {
        // Services may hold another kind of dialogs; those have no repeat count to print and are
        // left alone.
        if (auto* dialogs = dynamic_cast<ConsoleDialogs*>(&console_.services.dialogs)) {
            dialogs->flush();
        }
    }

    // Picks the actuator: the one named, else the only e-Torq attached. Nothing, and the exit
    // code in `code`, when there is none to work on.
    bool choose(const std::optional<int32_t>& named, int& code) {
        // A named device takes its own path because the user is owed the exact reason when it
        // cannot be used. The search below passes over unsuitable devices without a word.
        if (named) {
            code = chooseNamed(*named);
            return code == kDone;
        }
        std::vector<int32_t> found;
        DeviceAccess& device = console_.device;
        for (int32_t i = 0; i < device.deviceCount(); ++i) {
            const int32_t id = device.uniqueId(i);
            const std::optional<Identity> identity = ProbeIdentity(transaction_, id);
            // Devices that do not answer and other products are skipped here, so one e-Torq among
            // them is still found without --device.
            if (identity && identity->etorq()) {
                found.push_back(id);
            }
        }
        if (found.empty()) {
            code = fail(kNoActuator, kNoEtorq);
            return false;
        }
        // Nothing is guessed between several actuators. With ids 12 and 15 the message lists "12,
        // 15" and the command ends as a usage error.
        if (found.size() > 1) {
            std::string ids;
            for (const int32_t id : found) {
                ids += (ids.empty() ? "" : ", ") + std::to_string(id);
            }
            code = fail(kUsage, "several e-Torq actuators are attached (" + ids +
                                    "): choose one with --device ID");
            return false;
        }
        state_.UsbId = found.front();
        // The probes above went through the same transaction, so the flags start afresh and a
        // timeout of another device does not count against the chosen one.
        state_.link = LinkFlags{};
        // Comes after UsbId is set, because the new event records that id.
        startEvent();
        return true;
    }

    // A whole read of the chosen actuator, as the window's; nothing (told, `code` set) when it
    // did not answer, or, with `complete`, when a value did not come. The event takes what was
    // read, and the document too when the command is a read.
    std::optional<Configuration> read(bool complete, int& code, const std::string& step = "read") {
        // Set before the first exchange, so that a failure is recorded under this name. A restore
        // passes "read back" for its second read, which tells the two apart in the history.
        step_ = step;
        ActuatorImage image;
        image.reset(state_.UsbId);
        // Taken before the exchanges, so the configuration carries the time at which the read
        // began.
        const LocalDateTime when = console_.services.clock.now();
        ImageReader reader(memory_, image);
        const bool whole = reader.readAll(kPsiBar).complete;
        Configuration configuration = configfile::FromImage(image, console_.services);
        configuration.saved = when;
        // Done before the checks below, so that the event of a read that fails still holds the
        // identity values that did arrive.
        if (event_) {
            history::TakeIdentity(*event_, configuration);
            // A restore is recorded under another operation and takes its document from the file
            // instead, in Restore and RestoreOne.
            if (event_->operation == history::Operation::FullRead) {
                history::TakeDocument(*event_, configuration);
            }
        }
        const std::string actuator = "actuator " + std::to_string(state_.UsbId);
        // Without a serial number the actuator counts as not answering, and even a caller that
        // accepts a partial read gets nothing.
        if (!configuration[Id::SerialNumber].known()) {
            code =
                fail(kLinkFailure, actuator + " does not answer: its serial number cannot be read");
            return std::nullopt;
        }
        if (!whole) {
            // The read stops at the first exchange that fails.
            const std::vector<Id> failed = configfile::FailedValues(configuration);
            // The list may be empty although the read is incomplete; the step and the message then
            // name no value. Otherwise the step becomes "read (KEY)" with the key of the first
            // failed value.
            if (!failed.empty()) {
                step_ += " (" + std::string(param::Of(failed[0]).key) + ")";
            }
            code = fail(kLinkFailure,
                        "the read of " + actuator + " stopped" +
                            (failed.empty() ? std::string()
                                            : " at " + std::string(param::Of(failed[0]).key)) +
                            ": the values after it are not known");
            // A caller that accepts gaps receives the partial configuration, but `code` already
            // says kLinkFailure. It must return that code even though it has something to show.
            if (complete) {
                return std::nullopt;
            }
        }
        // After a whole read `code` is not touched, so the caller has to set it to kDone
        // beforehand.
        return configuration;
    }

    // A question on the terminal; only "y" or "yes" is a yes.
    bool ask(const std::string& question) {
        flushBoxes();
        // The question goes to the error stream, which keeps redirected output free of it. The
        // flush makes it visible before the program waits for the answer.
        console_.err << question << " [y/N] " << std::flush;
        std::string answer;
        // The end of the input counts as a no. The line break finishes the question's line, since
        // no one pressed Enter.
        if (!std::getline(console_.in, answer)) {
            console_.err << "\n";
            return false;
        }
        // Goes through unsigned char because tolower is undefined for negative values. "YES" is
        // accepted, while " y" is not, as blanks are kept.
        std::transform(answer.begin(), answer.end(), answer.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return answer == "y" || answer == "yes";
    }

    MainState& state() { return state_; }
    Transaction& transaction() { return transaction_; }

  private:
    // Tells apart a device that is not attached, one with firmware that is too old, one that is
    // silent and one of another product, each with its own message. It returns kDone after
    // choosing the device.
    int chooseNamed(int32_t id) {
        DeviceAccess& device = console_.device;
        bool attached = false;
        for (int32_t i = 0; i < device.deviceCount(); ++i) {
            attached = attached || device.uniqueId(i) == id;
        }
        const std::string name = "device " + std::to_string(id);
        if (!attached) {
            return fail(kNoActuator, name + " is not attached");
        }
        const std::optional<Identity> identity = ProbeIdentity(transaction_, id);
        if (!identity) {
            // The failed probe may have left the timeout flag set; it is cleared so that the older
            // form of the question starts without it.
            state_.link.TimeOut = false;
            const std::optional<Identity> legacy = ProbeLegacyIdentity(transaction_, id);
            if (legacy && legacy->etorq()) {
                return fail(kNoActuator, name + " has a firmware older than 2.70: update it first");
            }
            return fail(kLinkFailure, name + " does not answer");
        }
        if (!identity->etorq()) {
            return fail(kNoActuator,
                        name + " is not an e-Torq actuator but a " + NomProduit(identity->product));
        }
        state_.UsbId = id;
        // Clears what the probe left in the flags before the command's own exchanges begin.
        state_.link = LinkFlags{};
        startEvent();
        return kDone;
    }

    // Without an operation no event is made, and event(), done() and addEvent() then have nothing
    // to act on.
    void startEvent() {
        if (operation_) {
            event_ = history::NewEvent(*operation_, state_.UsbId, console_.services);
        }
    }

    Console& console_;
    // Must stay declared before transaction_ and memory_, whose construction uses it.
    MainState state_;
    Transaction transaction_;
    Memory memory_;
    std::optional<history::Operation> operation_;
    // Filled by startEvent once an actuator is chosen; empty means that there is nothing to add to
    // the history.
    std::optional<history::Event> event_;
    std::string step_;
    // Set by the first failure and not cleared afterwards, so one Session serves one event.
    bool ended_ = false;
};

// Serves both for a file and for an actuator, so the serial number may be unknown and is then
// shown as "--".
std::string Identification(const Configuration& configuration) {
    const auto serial = configfile::SerialNumber(configuration);
    return "serial number " + (serial ? std::to_string(*serial) : std::string("--")) +
           ", firmware " + configfile::FirmwareVersionText(configuration);
}

// Without `all`, every setting is still listed, equal or not, while other values appear only when
// they differ. With `all`, every row given is printed, which suits lists that already hold just
// the rows of interest.
void PrintComparison(std::ostream& out, const std::vector<ComparedRow>& rows, bool all,
                     const std::string& first, const std::string& second) {
    // The two blanks stand above the two characters of the mark in each row.
    out << "  " << Padded("VALUE", 32) << Padded(first, 24) << Padded(second, 24) << "UNIT\n";
    for (const ComparedRow& row : rows) {
        if (!all && !row.differs && row.kind != RowKind::Setting) {
            continue;
        }
        // A setting that differs is marked *, anything else that differs ~ (not counted).
        const char* mark = !row.differs ? "  " : row.kind == RowKind::Setting ? "* " : "~ ";
        out << mark << Padded(row.label, 32) << Padded(row.first, 24) << Padded(row.second, 24)
            << row.unit << "\n";
    }
}

// Tells of the failure itself and sets `code`, so a caller only has to return that code. On
// success `code` is left alone.
std::optional<Configuration> LoadFile(Session& session, const std::string& path, int& code) {
    const configfile::Loaded loaded = configfile::LoadConfiguration(path);
    if (!loaded.configuration) {
        code = session.fail(kFileRefused, path + ": " + loaded.problem.text());
    }
    return loaded.configuration;
}

// A file to compare: one of this product only.
std::optional<Configuration> LoadComparedFile(Session& session, const std::string& path,
                                              int& code) {
    std::optional<Configuration> file = LoadFile(session, path, code);
    if (file) {
        if (const auto problem = configfile::OtherProduct(*file)) {
            code = session.fail(kFileRefused, path + ": " + problem->text());
            return std::nullopt;
        }
    }
    return file;
}

// ---- the commands ----

int List(Session& session, const Request&) {
    Console& console = session.console();
    DeviceAccess& device = console.device;
    const int32_t count = device.deviceCount();
    console.out << Padded("ID", 10) << Padded("KIND", 16) << Padded("FIRMWARE", 9)
                << "SERIAL NUMBER\n";
    bool etorq = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = device.uniqueId(i);
        Transaction& transaction = session.transaction();
        // Cleared for each device, so that one that did not answer does not spoil the questions to
        // the next.
        transaction.flags().TimeOut = false;
        // The older form of the question comes first: an e-Torq that answers it is listed as
        // needing an update, and no serial number is asked of it. Any other device goes on to the
        // current form.
        const std::optional<Identity> legacy = ProbeLegacyIdentity(transaction, id);
        // These three texts stay in the row when neither question is answered.
        std::string kind = "(no answer)";
        std::string firmware = "--";
        std::string serial = "--";
        if (legacy && legacy->etorq()) {
            // An actuator with old firmware also counts as attached, so the command still ends
            // with kDone.
            etorq = true;
            kind = NomProduit(legacy->product);
            firmware = FirmwareVersion{legacy->product, legacy->major, legacy->digit, legacy->minor}
                           .number();
            serial = "(firmware older than 2.70: update it first)";
        } else if (const auto identity = ProbeIdentity(transaction, id)) {
            kind = NomProduit(identity->product);
            firmware = FirmwareVersion{identity->product, identity->major, identity->digit,
                                       identity->minor}
                           .number();
            if (identity->etorq()) {
                etorq = true;
                // The memory works from the session's state, so the id must name this device
                // before the read below. It is set directly, as choose would refuse to go on with
                // several actuators attached.
                session.state().UsbId = id;
                ActuatorImage image;
                image.reset(id);
                // Reads just the serial number, since a full read of every device is not needed
                // for a table. When it fails the column keeps "--".
                if (ImageReader(session.memory(), image).readSerialNumber()) {
                    serial = std::to_string(*image.stored(Id::SerialNumber).value);
                }
            }
        }
        console.out << Padded(std::to_string(id), 10) << Padded(kind, 16) << Padded(firmware, 9)
                    << serial << "\n";
    }
    // The table has been printed in both cases. A bus with other products alone is listed and
    // still ends with kNoActuator.
    return etorq ? kDone : session.fail(kNoActuator, kNoEtorq);
}

int Read(Session& session, const Request& request) {
    int code = kDone;
    if (!session.choose(request.device, code)) {
        return code;
    }
    // Accepts an incomplete read: the values that came are printed, and the exit code tells of the
    // break.
    const std::optional<Configuration> configuration = session.read(false, code);
    if (!configuration) {
        return code;
    }
    std::ostream& out = session.console().out;
    // Nothing but the JSON goes to the output here, so it can be redirected straight into a file.
    if (request.json) {
        out << configfile::ToJson(*configuration);
        return code;
    }
    out << "Actuator " << session.state().UsbId << ": " << Identification(*configuration) << "\n";
    out << Padded("VALUE", 32) << Padded("READ", 28) << Padded("UNIT", 8) << "KEY\n";
    for (const ComparedRow& row : configfile::RowsOf(*configuration)) {
        out << Padded(row.label, 32) << Padded(row.first, 28) << Padded(row.unit, 8) << row.key
            << "\n";
    }
    return code;
}

int Save(Session& session, const Request& request) {
    int code = kDone;
    // Into a folder named with a "/" at its end, the file is named after the actuator and the
    // day, once it is read; any other folder is refused as a file.
    const std::string& operand = request.operands[0];
    // Passing an error code keeps is_directory from throwing; a path that cannot be examined
    // simply counts as no folder.
    std::error_code notFolder;
    const bool intoFolder =
        operand.ends_with('/') && std::filesystem::is_directory(operand, notFolder);
    // A name that cannot be saved to is refused before the actuator is asked for anything. For a
    // folder there is nothing to check yet, because the file's name needs the serial number.
    if (const auto refused = intoFolder ? std::nullopt : configfile::RefuseSave(operand)) {
        return session.fail(kFileRefused, refused->text());
    }
    if (!session.choose(request.device, code)) {
        return code;
    }
    const std::optional<Configuration> read = session.read(true, code);
    if (!read) {
        // Adds a second line to the one read() printed. The event keeps the reason given by
        // read().
        return session.fail(code, "nothing was saved");
    }
    // The full read is kept beside the template, because the file name and the closing message
    // take the serial number from it and a template holds none.
    const std::optional<Configuration> configuration =
        request.templateOnly ? configfile::TemplateOf(*read) : *read;
    const std::string path = intoFolder ? (std::filesystem::path(operand) /
                                           SuggestedFileName(configfile::SerialNumber(*read),
                                                             read->saved, configfile::kExtension))
                                              .string()
                                        : operand;
    // From here a failure concerns the file, no longer the read.
    session.step("save the file");
    if (const auto problem = configfile::SaveConfiguration(path, *configuration)) {
        return session.fail(kFileRefused, problem->text());
    }
    const std::string what = request.templateOnly ? " as a template (its settings only)" : "";
    session.done("saved to " + path + what);
    session.console().out << "Actuator " << session.state().UsbId << " (" << Identification(*read)
                          << ") saved to " << path << what << "\n";
    // Values outside the entry limits do not stop the save; the user is told after it and the exit
    // code stays kDone.
    if (const std::string outside = configfile::OutsideEntryLimitsText(*configuration);
        !outside.empty()) {
        session.console().out << configfile::kOutsideLimitsSaved << " " << outside << "\n";
    }
    return kDone;
}

int Compare(Session& session, const Request& request) {
    int code = kDone;
    const std::string& path = request.operands[0];
    // Loaded before the actuator is chosen, so an unusable file ends the command without any
    // exchange.
    const std::optional<Configuration> file = LoadComparedFile(session, path, code);
    if (!file) {
        return code;
    }
    // A second file, or the actuator.
    std::optional<Configuration> other;
    std::string otherName;
    // Two files need no actuator: choose is not called, so no event is made and the call of done()
    // below has no effect.
    if (request.operands.size() == 2) {
        otherName = request.operands[1];
        other = LoadComparedFile(session, otherName, code);
    } else if (session.choose(request.device, code)) {
        otherName = "actuator " + std::to_string(session.state().UsbId);
        // Asks for a complete read, because a value that did not come could not be compared.
        other = session.read(true, code);
    }
    // Covers a refused second file, a failed choice and a failed read; each has already told the
    // user and set `code`.
    if (!other) {
        return code;
    }
    const bool twoFiles = request.operands.size() == 2;
    const configfile::Comparison comparison = configfile::Compare(*file, *other);
    std::ostream& out = session.console().out;
    PrintComparison(out, comparison.rows, false, "FILE", twoFiles ? "OTHER FILE" : "ACTUATOR");
    const int differences = comparison.differences();
    // Only settings decide the result. Counters, records and identity may differ and the command
    // still ends with kDone.
    if (differences == 0) {
        out << path << " and " << otherName << " hold the same settings";
    } else {
        out << differences << (differences == 1 ? " setting differs" : " settings differ")
            << " between " << path << " and " << otherName;
    }
    if (const int others = comparison.otherDifferences()) {
        out << " (" << others << (others == 1 ? " other value differs" : " other values differ")
            << ", marked ~: counters, records and identity, which a restore leaves alone)";
    }
    out << "\n";
    session.done("compared with " + path + ": " + std::to_string(differences) +
                 (differences == 1 ? " setting differs" : " settings differ"));
    // Returned without fail(), because a comparison that finds differences has done its work and
    // must not be recorded as a failure.
    return differences == 0 ? kDone : kDifferent;
}

// Joins the keys with commas for messages and the history; an empty list gives "none" rather than
// a gap in the sentence.
std::string Keys(const std::vector<ComparedRow>& rows) {
    std::string keys;
    for (const ComparedRow& row : rows) {
        keys += (keys.empty() ? "" : ", ") + row.key;
    }
    return keys.empty() ? "none" : keys;
}

// The restore's questions on the terminal, each answered by --yes but the one whether to write
// the serial number too (asked in maintenance only, before the changes are shown).
class RestoreOnTerminal : public configfile::RestoreQuestions {
  public:
    // Build it after choose has succeeded, because the target's name is taken from the session's
    // device id here.
    RestoreOnTerminal(Session& session, const std::string& path, bool yes)
        : session_(session),
          out_(session.console().out),
          path_(path),
          target_("actuator " + std::to_string(session.state().UsbId)),
          yes_(yes) {}

    void refused(const Problem& problem) override {
        // The step is named first, since fail() copies it into the event. The questions below do
        // the same so that a no is recorded with what was being asked.
        session_.step("check the file");
        session_.fail(kFileRefused, path_ + ": " + problem.text() + "; nothing was written");
    }
    bool restoreOtherFirmware(const Configuration& file, const Configuration& actuator) override {
        session_.step("confirm the other firmware");
        return confirmed("The file was saved from firmware " +
                         configfile::FirmwareVersionText(file) + "; " + target_ + " has " +
                         configfile::FirmwareVersionText(actuator) + ". Restore it all the same?");
    }
    bool restoreOtherActuator(const Configuration& file, const Configuration& actuator) override {
        session_.step("confirm the other serial number");
        return confirmed("The file was saved from " + Identification(file) + "; this is " +
                         target_ + ", " + Identification(actuator) + ". Restore it all the same?");
    }
    // Goes to ask() directly and not through confirmed(), which is what keeps --yes from answering
    // it. The file must hold a known serial number, as the value is used without a test.
    bool writeSerialNumberToo(const Configuration& file, const Configuration&) override {
        return session_.ask("Write the file's serial number " +
                            std::to_string(*configfile::SerialNumber(file)) + " into " + target_ +
                            " too?");
    }
    void nothingToWrite(const configfile::RestorePlan& plan) override {
        // Nothing to write does not always mean equal: settings may differ that this restore
        // leaves alone. They are shown and the event ends with kDifferent; otherwise the file and
        // the actuator agree.
        if (!plan.leftAlone.empty()) {
            PrintComparison(out_, plan.leftAlone, true, "FILE", "ACTUATOR NOW");
            session_.fail(kDifferent, "nothing to write; " + leftDiffering(plan.leftAlone));
            return;
        }
        out_ << target_ << " already holds the settings of " << path_ << "; nothing to write\n";
        session_.done(path_ + ": nothing to write");
    }
    // The user sees the whole list of changes before the answer, and the answer decides whether
    // anything is written. With --yes the list is printed all the same.
    bool writeChanges(const configfile::RestorePlan& plan, const Configuration&) override {
        PrintComparison(out_, plan.changes, true, "FILE", "ACTUATOR NOW");
        session_.step("confirm the writes");
        return confirmed("Write these " + std::to_string(plan.changes.size()) + " values into " +
                         target_ + "?");
    }
    // The serial number was asked about once, before the changes were shown.
    bool changeSerialNumber(const Configuration&, const Configuration&) override { return true; }
    void writeFailed(const configfile::RestoreResult& result) override {
        // The step that failed: the first change whose write is not known to have gone.
        const auto& unsure = result.mayBeWritten.empty() ? result.notWritten : result.mayBeWritten;
        // If nothing is uncertain and A and B were not written, the step reads "write (A)". With
        // both lists empty it is plain "write".
        session_.step(unsure.empty() ? "write" : "write (" + unsure.front().key + ")");
        // One line, as the history keeps it.
        session_.fail(kLinkFailure,
                      result.failure->text() + ". " +
                          configfile::RestoreOutcomeText(
                              result, [](const ComparedRow& row) { return row.key; },
                              [this](const std::string& key) { return session_.T(key); }, ". ") +
                          ".");
    }
    void written(const configfile::RestoreResult& result) override {
        out_ << "Written into " << target_ << ": " << Keys(result.written) << "\n";
    }
    void readBack(const configfile::RestoreResult& result,
                  const configfile::Comparison& comparison) override {
        // Counts settings alone, so a counter that moved on during the restore does not make the
        // read-back fail.
        if (comparison.differences() != 0) {
            PrintComparison(out_, comparison.rows, false, "FILE", "ACTUATOR");
            const std::string left = leftDiffering(comparison.rows);
            session_.fail(kDifferent, "read back, " + std::to_string(comparison.differences()) +
                                          " settings still differ from the file" +
                                          (left.empty() ? "" : "; " + left));
            return;
        }
        out_ << "Read back: " << target_ << " holds the settings of " << path_ << "\n";
        session_.done(path_ + ": written " + Keys(result.written) + ", read back the same");
    }

  private:
    // With --yes the question is not even printed, as || stops at the first true value.
    bool confirmed(const std::string& question) { return yes_ || session_.ask(question); }
    std::string leftDiffering(const std::vector<ComparedRow>& rows) {
        return configfile::LeftDifferingText(
            rows, [](const ComparedRow& row) { return row.key; },
            [this](const std::string& key) { return session_.T(key); });
    }

    Session& session_;
    std::ostream& out_;
    // A reference, so the path must outlive this object; Restore passes one that belongs to its
    // request.
    const std::string& path_;
    const std::string target_;
    const bool yes_;
};

// Declared ahead because Restore hands over to it, while its definition needs the batch helpers
// below.
int RestoreAll(Session& session, const Request& request, const Configuration& file,
               const std::string& path);

int Restore(Session& session, const Request& request) {
    using configfile::RestoreEnd;
    int code = kDone;
    const std::string& path = request.operands[0];
    if (request.all && request.device) {
        return session.fail(kUsage, "restore takes --device ID or --all, not both");
    }
    const std::optional<Configuration> file = LoadFile(session, path, code);
    // Leaves before choose, which would refuse when several actuators are attached.
    if (file && request.all) {
        return RestoreAll(session, request, *file, path);
    }
    // `code` holds the reason of whichever of the two failed, and the message is already out.
    if (!file || !session.choose(request.device, code)) {
        return code;
    }
    Console& console = session.console();
    RestoreOnTerminal questions(session, path, request.yes);
    // RunRestore drives the restore: it calls back for the reads and for each question or outcome,
    // and reports how it ended. Its last argument says whether the Maintenance setting is on.
    const RestoreEnd end = configfile::RunRestore(
        {*file,
         [&](configfile::RestoreRead read) {
             // Both reads must be complete and store their failure in the outer `code`, which the
             // switch below returns for NotRead and NotReadBack.
             return read == configfile::RestoreRead::Before ? session.read(true, code)
                                                            : session.read(true, code, "read back");
         },
         session.memory(), console.services, [&](const std::string& key) { return session.T(key); },
         console.store.LitOptionMaintenance()},
        questions);
    if (end != RestoreEnd::NotRead) {
        // The event exists here because choose succeeded and RunConsole gave the session the
        // restore operation before the command ran.
        history::TakeDocument(*session.event(), *file);  // what is written
    }
    // Refused, WriteFailed and Differs were told through the questions object and NotReadBack by
    // read(), so they only return a code. NotRead and NotConfirmed add that nothing was written.
    switch (end) {
        case RestoreEnd::NotRead:
            return session.fail(code, "nothing was written");
        case RestoreEnd::Refused:
            return kFileRefused;
        case RestoreEnd::NotConfirmed:
            // Passing kNotConfirmed makes the event end as cancelled and not as failed.
            return session.fail(kNotConfirmed, "nothing was written");
        case RestoreEnd::WriteFailed:
            return kLinkFailure;
        case RestoreEnd::NotReadBack:
            return code;
        case RestoreEnd::Differs:
            return kDifferent;
        case RestoreEnd::NothingToWrite:
        case RestoreEnd::Done:
            break;
    }
    return kDone;
}

// ---- restore --all ----

// The restore of one actuator of the batch, in a session of its own with its own event.
configfile::RestoreEnd RestoreOne(Console& console, const Configuration& file,
                                  const configfile::BatchActuator& actuator,
                                  configfile::RestoreQuestions& questions,
                                  std::optional<Session>& one) {
    // Built inside the caller's optional because the Session must outlive this function: the
    // caller closes its event once the outcome is known.
    one.emplace(console);
    one->recordAs(history::Operation::Restore);
    int code = kDone;
    // Chooses by id, which probes the device again, so an actuator unplugged since the list was
    // made is noticed here. No event exists in that case.
    if (!one->choose(actuator.id, code)) {
        return configfile::RestoreEnd::NotRead;
    }
    // A batch never writes a serial number: the Maintenance setting is not asked for.
    const configfile::RestoreEnd end = configfile::RunRestore(
        {file,
         [&](configfile::RestoreRead read) {
             // The failure of a read is told and recorded by read() itself; this `code` is not
             // passed on, as the batch works from the end and its line.
             return read == configfile::RestoreRead::Before ? one->read(true, code)
                                                            : one->read(true, code, "read back");
         },
         one->memory(), console.services, [&](const std::string& key) { return one->T(key); },
         false},
        questions);
    // When the first read failed nothing was going to be written, so the event takes no document.
    if (end != configfile::RestoreEnd::NotRead) {
        history::TakeDocument(*one->event(), file);
    }
    return end;
}

// The worst outcome decides, in the order failed, refused, differing. Lines that end as done,
// differing and failed give kLinkFailure, wherever the failed one stands.
int BatchExitCode(const std::vector<configfile::BatchLine>& lines) {
    using configfile::BatchOutcome;
    const auto any = [&](BatchOutcome outcome) {
        return std::any_of(lines.begin(), lines.end(), [&](const configfile::BatchLine& line) {
            return line.outcome == outcome;
        });
    };
    return any(BatchOutcome::Failed)    ? kLinkFailure
           : any(BatchOutcome::Refused) ? kFileRefused
           : any(BatchOutcome::Differs) ? kDifferent
                                        : kDone;
}

// The exit code the event of a line ends with; kDone for a restore done or not needed.
int EventCodeOf(const configfile::BatchLine& line) {
    // Runs a batch of one line through the same rule, so the history and the exit code cannot
    // disagree.
    return BatchExitCode({line});
}

// Lists the actuators, asks once, then restores them one after another. The session passed in
// serves the search and the question; it does not choose an actuator and so has no event of its
// own.
int RestoreAll(Session& session, const Request& request, const Configuration& file,
               const std::string& path) {
    Console& console = session.console();
    // Checked once before any actuator is looked for, as a file of another product suits none of
    // them.
    if (const auto problem = configfile::OtherProduct(file)) {
        return session.fail(kFileRefused, path + ": " + problem->text() + "; nothing was written");
    }
    const std::vector<configfile::BatchActuator> actuators =
        configfile::CurrentActuators(session.memory());
    if (actuators.empty()) {
        return session.fail(kNoActuator, kNoEtorq);
    }
    std::ostream& out = console.out;
    const std::string count = std::to_string(actuators.size());
    out << "The settings of " << path << " go into these " << count
        << (actuators.size() == 1 ? " actuator" : " actuators") << ", each restored in turn:\n";
    out << "  " << Padded("ID", 10) << Padded("SERIAL NUMBER", 14) << "FIRMWARE\n";
    for (const configfile::BatchActuator& actuator : actuators) {
        out << "  " << Padded(std::to_string(actuator.id), 10)
            << Padded(configfile::SerialText(actuator), 14) << actuator.firmware << "\n";
    }
    if (!request.yes &&
        !session.ask("Write the settings of " + path + " into these " + count + " actuators?")) {
        // Ends the whole batch before the first restore, so a no leaves no entry in the history.
        return session.fail(kNotConfirmed, "nothing was written");
    }
    // Flushed because the first line of the table may take a while to follow.
    out << Padded("ID", 10) << Padded("SERIAL NUMBER", 14) << "OUTCOME\n" << std::flush;
    // Shared by the two callbacks below: the first fills it, the second closes its event and
    // empties it. They rely on being called in turn, one restore and then its line, since the
    // second uses the session without a test.
    std::optional<Session> one;
    const std::vector<configfile::BatchLine> lines = configfile::RestoreEach(
        actuators,
        [&](const configfile::BatchActuator& actuator, configfile::RestoreQuestions& questions) {
            return RestoreOne(console, file, actuator, questions, one);
        },
        [&](const configfile::BatchLine& line) {
            const std::string outcome = configfile::OutcomeText(line);
            if (const int code = EventCodeOf(line); code != kDone) {
                // The step must be set before ended(), which copies it into the event.
                one->step(line.step);
                // Unlike fail() this prints nothing, because the outcome appears in the table. If
                // a read has already ended the event, the earlier reason stays.
                one->ended(code, outcome);
            } else {
                one->done(path + ": " + outcome);
            }
            one->addEvent();
            // Emptied after the event is added, so each actuator starts with a new state and a new
            // event.
            one.reset();
            // Written and flushed line by line, so that progress shows while the remaining
            // actuators are restored.
            out << Padded(std::to_string(line.actuator.id), 10)
                << Padded(configfile::SerialText(line.actuator), 14) << outcome << "\n"
                << std::flush;
        });
    return BatchExitCode(lines);
}

// The languages of config.xml.
std::vector<std::string> Languages(ConfigStore& store) {
    // Stands in for a list on the screen: the store fills it through the same interface, and it
    // keeps the names. A selection has no meaning here and is ignored.
    struct Names : LanguageList {
        std::vector<std::string> names;
        void clear() override { names.clear(); }
        void addItem(const std::string& text) override { names.push_back(text); }
        void select(int) override {}
    } list;
    store.RemplitListeLangues(list, kLanguage);
    return list.names;
}

// What stops a PDF report before anything is read: nothing, or the exit code with its text told.
std::optional<int> RefusePdfReport(Session& session, const Request& request) {
    // Runs before the actuator is chosen, so a wrong option or an unavailable PDF writer costs no
    // read. An empty result means go on, also when no PDF was asked for.
    Console& console = session.console();
    if (request.pdf.empty()) {
        return request.language.empty()
                   ? std::nullopt
                   : std::optional(session.fail(kUsage, "--language goes with --pdf FILE"));
    }
    // An empty text means that PDF documents can be written; any other text is the reason why not.
    if (const std::string problem = console.documents.unavailable(); !problem.empty()) {
        return session.fail(kFileRefused, problem + "; no report was written");
    }
    const std::vector<std::string> languages = Languages(console.store);
    // The name must match one in the list exactly, capitals included. The message lists the names
    // that are accepted.
    if (!request.language.empty() &&
        std::find(languages.begin(), languages.end(), request.language) == languages.end()) {
        std::string names;
        for (const std::string& name : languages) {
            names += (names.empty() ? "" : ", ") + name;
        }
        return session.fail(kUsage, "--language takes a language of config.xml (" + names +
                                        "), not \"" + request.language + "\"");
    }
    return std::nullopt;
}

// The commissioning report of the actuator read into the PDF file of the request.
int WritePdfReport(Session& session, const Request& request, const Configuration& configuration) {
    Console& console = session.console();
    const std::string language = request.language.empty() ? kLanguage : request.language;
    // The history is passed along with the configuration, so the facts can draw on earlier events
    // of the actuator. The order and the comments come from the command line and are added after.
    CommissioningFacts facts =
        FactsOfReport(configuration, session.state().UsbId, &console.history, console.services);
    facts.order = request.operands[0];
    facts.comments = request.comment;
    // Prints a repeat count left over from gathering the facts before the writing begins.
    session.flushBoxes();
    const Document document = CommissioningDocument(
        facts,
        [&](const std::string& key) { return console.store.TraduitMessage(language, key, ""); },
        console.services.locale.decimalSeparator());
    session.step("write the PDF report");
    if (const std::string problem = console.documents.writePdf(document, request.pdf);
        !problem.empty()) {
        return session.fail(kFileRefused, "the PDF report cannot be written: " + problem);
    }
    console.out << "Commissioning report of actuator " << session.state().UsbId << " written to "
                << request.pdf << "\n";
    return kDone;
}

int Report(Session& session, const Request& request) {
    int code = kDone;
    Console& console = session.console();
    const std::string& order = request.operands[0];
    // Gives no path when the order number cannot be used; OrderNumberProblem then supplies the
    // reason for the message.
    const std::optional<std::string> path = ReportFileFor(console.reportFolder, order);
    if (!path) {
        return session.fail(kFileRefused, session.T(OrderNumberProblem(order)));
    }
    if (const std::optional<int> refused = RefusePdfReport(session, request)) {
        return *refused;
    }
    if (!session.choose(request.device, code)) {
        return code;
    }
    const std::optional<Configuration> configuration = session.read(true, code);
    if (!configuration) {
        return session.fail(code, "no report was written");
    }
    // The PDF comes before the entry in the log, so a PDF that cannot be written leaves the
    // production report without a new entry. Its failure is already told and recorded.
    if (!request.pdf.empty() && WritePdfReport(session, request, *configuration) != kDone) {
        return kFileRefused;
    }
    LocaleFormats& locale = console.services.locale;
    ReportRecord record;
    // The time of the entry, taken after the read and the PDF, not the time the configuration was
    // read.
    record.when = console.services.clock.now();
    record.order = order;
    record.version = configfile::VersionOf(*configuration);
    record.serialNumber = configfile::SerialNumber(*configuration);
    record.summary = SummaryText(
        SummarySettingsOf(*configuration, kLanguage, locale.decimalSeparator()), console.store);
    record.comments = request.comment;
    // Replaces the step of the PDF, so that a failure from here on is recorded against the log.
    session.step("write the report");
    // An empty text means that the entry was added.
    if (const std::string problem =
            AppendReport(*path, ReportText(record, console.store, kLanguage, locale));
        !problem.empty()) {
        return session.fail(kFileRefused,
                            session.T("The report file cannot be written:") + " " + problem);
    }
    console.out << "Report of actuator " << session.state().UsbId << " added to " << *path << "\n";
    // Also names the PDF when one was written, so that a single event covers both files.
    session.done("order " + order + ": report added to " + *path +
                 (request.pdf.empty() ? "" : ", commissioning report written to " + request.pdf));
    return kDone;
}

// The events of the history, newest first: a table, JSON or a CSV file.
int ListHistory(Session& session, const Request& request) {
    Console& console = session.console();
    if (request.json && !request.csv.empty()) {
        return session.fail(kUsage, "history takes --json or --csv FILE, not both");
    }
    history::Filter filter;
    // Without --serial this stays empty and the listing is not narrowed to one actuator.
    filter.serialNumber = request.serial;
    const history::Listing listing = console.history.list(filter);
    session.flushBoxes();
    // No source at all is a failure, which is different from a history that was read and holds no
    // events: that prints an empty table.
    if (listing.source == history::Source::None) {
        return session.fail(kFileRefused, "the history cannot be read");
    }
    const std::vector<history::Event>& events = listing.events;
    if (!request.csv.empty()) {
        // The CSV goes to its file, and the output gets a single line with the count.
        if (const std::string problem = ReplaceFile(request.csv, history::EventsCsv(events));
            !problem.empty()) {
            return session.fail(kFileRefused, "the CSV file cannot be written: " + problem);
        }
        console.out << events.size() << (events.size() == 1 ? " event" : " events")
                    << " written to " << request.csv << "\n";
    } else if (request.json) {
        console.out << history::EventsJson(events);
    } else {
        // The widths must match those of the rows below, column by column. The detail comes last
        // and is not padded, as it can be of any length.
        console.out << Padded("TIME", 19) << Padded("COMPUTER", 12) << Padded("USER", 10)
                    << Padded("ACTUATOR", 8) << Padded("SERIAL", 8) << Padded("FIRMWARE", 8)
                    << Padded("OPERATION", 19) << Padded("OUTCOME", 24) << "DETAIL\n";
        for (const history::Event& event : events) {
            console.out << Padded(history::TimeText(event.time), 19) << Padded(event.computer, 12)
                        << Padded(event.user, 10) << Padded(std::to_string(event.actuator), 8)
                        << Padded(event.serialNumber ? std::to_string(*event.serialNumber) : "--",
                                  8)
                        << Padded(event.firmware.empty() ? "--" : event.firmware, 8)
                        << Padded(std::string(history::TextOf(event.operation)), 19)
                        << Padded(history::OutcomeText(event), 24) << event.detail << "\n";
        }
    }
    const bool shared = !console.history.settings().shared.empty();
    // The events were listed either way. The special code tells a script that a shared history is
    // configured but that the listing came from elsewhere.
    return shared && listing.source != history::Source::Shared ? kHistoryHere : kDone;
}

// Read, save, compare and report are all recorded as a full read, because that is what they do to
// the actuator. It also makes Session::read keep the document in the event.
constexpr auto kRead = history::Operation::FullRead;

// The order of the rows is the order in the help. A line break in a help text starts a new
// indented line there, and an empty event means that the command is not recorded.
constexpr Command kCommands[] = {
    {"list", "", "", 0, "the attached devices: id, kind, firmware, serial number", List,
     std::nullopt},
    {"read", "", "", kDeviceFlag | kJsonFlag,
     "a full read of the actuator, as a table or (--json) as a configuration file", Read, kRead},
    {"save", "FILE", "", kDeviceFlag | kTemplateFlag,
     "saves the actuator's configuration into FILE (.mx33); FOLDER/ (with its \"/\"): into\n"
     "FOLDER as SERIAL_YYYY-MM-DD.mx33; --template: its settings only, a template for any\n"
     "actuator of the product (no identity, serial number, counters, records or memories)",
     Save, kRead},
    {"compare", "FILE", "OTHER", kDeviceFlag,
     "compares FILE with the actuator, or with the file OTHER; exit 0 when their settings are\n"
     "the same, 1 when not",
     Compare, kRead},
    {"restore", "FILE", "", kDeviceFlag | kAllFlag | kYesFlag,
     "writes the settings of FILE that differ into the actuator, after asking (--yes: without\n"
     "asking), and reads it back; --all: into every attached e-Torq actuator in turn, asked\n"
     "once for them all, one line each: id, serial number, outcome (exit 0 when all are done\n"
     "or held the settings already, 4 when any failed)",
     Restore, history::Operation::Restore},
    {"report", "ORDER", "", kDeviceFlag | kCommentFlag | kPdfFlag | kLanguageFlag,
     "adds the actuator's production report entry to ORDER.log in the reports' folder (the\n"
     "setting ReportFolder, by default beside config.xml); with --pdf, also writes its\n"
     "commissioning report into the PDF file FILE, its texts in the language NAME of\n"
     "config.xml (English by default)",
     Report, kRead},
    {"history", "", "", kSerialFlag | kJsonFlag | kCsvFlag,
     "the events of the history, newest first (every command above that reads or writes an\n"
     "actuator adds one): all of them, or those of the serial number N; as a table, as JSON\n"
     "or (--csv) into the CSV file FILE",
     ListHistory, std::nullopt},
};

// Returns null for an unknown name and also for an empty one, since every row has a name.
// ReadRequest uses the difference to word its message.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// A number as the command line gives it: decimal digits only, no sign and no blanks, that fit
// `Number`. Nothing for any other text.
template <typename Number>
std::optional<Number> ParseDigits(const std::string& text) {
    Number number = 0;
    const char* end = text.data() + text.size();
    // Checked first because from_chars would accept a minus sign: "-5" is refused here. Leading
    // zeros pass, so "007" gives 7.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        return std::nullopt;
    }
    const auto [at, error] = std::from_chars(text.data(), end, number);
    // For int32_t, "2147483647" is taken and "2147483648" is out of range and gives nothing.
    if (error != std::errc() || at != end) {
        return std::nullopt;  // a number too large
    }
    return number;
}

// The request, or an empty command and why in `problem`. Each option may come once; --device
// and --comment take the argument after them.
Request ReadRequest(const std::vector<std::string>& arguments, std::string& problem) {
    Request request;
    std::vector<std::string> seen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Only a double dash makes an option. A text such as "-x" is taken as the command or as an
        // operand.
        const bool option = argument.starts_with("--");
        // Values are not looked at here, because reading an option also steps over its value.
        // After "--comment --yes" the comment is "--yes", and --yes itself has not been given.
        if (option && std::find(seen.begin(), seen.end(), argument) != seen.end()) {
            problem = argument + " is given twice";
            return {};
        }
        if (option) {
            seen.push_back(argument);
        }
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--device") {
            if (!hasValue) {
                problem = "--device needs an actuator id";
                return {};
            }
            // Moving the index makes the loop go on after the value.
            const std::string& value = arguments[++i];
            request.device = ParseDigits<int32_t>(value);
            if (!request.device) {
                problem =
                    "--device takes the id of a device (as list shows it, digits only), not \"" +
                    value + "\"";
                return {};
            }
        } else if (argument == "--comment") {
            if (!hasValue) {
                problem = "--comment needs a text";
                return {};
            }
            request.comment = arguments[++i];
        } else if (argument == "--csv") {
            if (!hasValue) {
                problem = "--csv needs a file";
                return {};
            }
            request.csv = arguments[++i];
        } else if (argument == "--pdf") {
            if (!hasValue) {
                problem = "--pdf needs a file";
                return {};
            }
            request.pdf = arguments[++i];
        } else if (argument == "--language") {
            if (!hasValue) {
                problem = "--language needs the name of a language";
                return {};
            }
            request.language = arguments[++i];
        } else if (argument == "--serial") {
            if (!hasValue) {
                problem = "--serial needs a serial number";
                return {};
            }
            const std::string& value = arguments[++i];
            const std::optional<int64_t> serial = ParseDigits<int64_t>(value);
            if (!serial) {
                problem = "--serial takes a serial number, not \"" + value + "\"";
                return {};
            }
            request.serial = *serial;
        } else if (argument == "--json") {
            request.json = true;
        } else if (argument == "--yes") {
            request.yes = true;
        } else if (argument == "--all") {
            request.all = true;
        } else if (argument == "--template") {
            request.templateOnly = true;
        } else if (option) {
            problem = "unknown option " + argument;
            return {};
        } else if (request.command.empty()) {
            // The first argument that is neither an option nor a value is the command, so options
            // may stand before it. Whether the command accepts them can be checked only after the
            // loop.
            request.command = argument;
        } else {
            request.operands.push_back(argument);
        }
    }
    const Command* command = FindCommand(request.command);
    if (!command) {
        problem = request.command.empty() ? "no command given"
                                          : "unknown command \"" + request.command + "\"";
        return {};
    }
    // The first operand is required when the command has one, the second is optional: compare
    // takes 1 or 2, list takes 0.
    const size_t operands = command->operand.empty() ? 0 : 1;
    const size_t most = operands + (command->second.empty() ? 0 : 1);
    // Gathers the options given as bits, to be held against the command's flags below.
    const unsigned given =
        (request.device ? kDeviceFlag : 0u) | (request.json ? kJsonFlag : 0u) |
        (request.yes ? kYesFlag : 0u) | (request.comment.empty() ? 0u : kCommentFlag) |
        (request.serial ? kSerialFlag : 0u) | (request.csv.empty() ? 0u : kCsvFlag) |
        (request.pdf.empty() ? 0u : kPdfFlag) | (request.language.empty() ? 0u : kLanguageFlag) |
        (request.all ? kAllFlag : 0u) | (request.templateOnly ? kTemplateFlag : 0u);
    if (request.operands.size() < operands || request.operands.size() > most) {
        problem = request.command + " takes " +
                  (operands == 0 ? std::string("no file") : std::string(command->operand));
        return {};
    }
    // The device is not asked for when two files are compared.
    const unsigned allowed = request.operands.size() > operands ? 0u : command->flags;
    // Any bit given but not allowed refuses the line. For read with --json and --yes, given is 2 +
    // 4 = 6 and allowed is 1 + 2 = 3, which leaves 4, the bit of --yes.
    if ((given & ~allowed) != 0) {
        problem = request.command + " does not take that option";
        return {};
    }
    return request;
}

}  // namespace

// Prints a message the first time and only counts it while the same text keeps coming. Four equal
// boxes in a row give the text once and then, at the next flush, "the same 3 more times".
BoxAnswer ConsoleDialogs::showMessage(const std::string& text, const std::string&, BoxButtons,
                                      BoxIcon) {
    if (text == last_) {
        ++repeats_;
    } else {
        // Prints the count that belongs to the previous text before the new one appears.
        flush();
        err_ << "eTorqMX33: " << text << "\n";
        last_ = text;
    }
    // No one is there to press a button, so every box is answered with Ok, whatever buttons it
    // offers.
    return BoxAnswer::Ok;
}

// Ends a run of equal messages. Forgetting the last text means that the same message is printed in
// full if it comes again afterwards.
void ConsoleDialogs::flush() {
    if (repeats_ > 0) {
        err_ << "eTorqMX33: (the same " << repeats_ << " more time" << (repeats_ > 1 ? "s" : "")
             << ")\n";
    }
    repeats_ = 0;
    last_.clear();
}

int RunConsole(const std::vector<std::string>& arguments, Console& console) {
    // Looked for before anything is parsed, so help is given even on a line that would be refused.
    if (std::find_if(arguments.begin(), arguments.end(), [](const std::string& argument) {
            return argument == "--help" || argument == "-h";
        }) != arguments.end()) {
        console.out << ConsoleHelp();
        return kDone;
    }
    std::string problem;
    const Request request = ReadRequest(arguments, problem);
    // Built before the request is checked so that a usage error can go through fail() like every
    // other failure.
    Session session(console);
    if (request.command.empty()) {
        return session.fail(kUsage, problem + "\nTry 'eTorqMX33 --help'.");
    }
    // The pointer is not null: ReadRequest returns a command name only after finding it in the
    // table.
    const Command& command = *FindCommand(request.command);
    // Must come before the command runs, because choose creates the event from this operation.
    session.recordAs(command.event);
    const int code = command.run(session, request);
    // Reached after success and failure alike, as the commands report failures by their code.
    // Without an event it does nothing.
    session.addEvent();
    session.flushBoxes();
    return code;
}

// Builds the usage line of each command from its flags, so the help follows the table. HelpText
// adds this text to the program's own help.
std::string ConsoleHelp() {
    std::string text =
        "Console (no window, no display needed): eTorqMX33 --console COMMAND [OPTION]...\n";
    for (const Command& command : kCommands) {
        std::string usage = "  " + std::string(command.name);
        if (!command.operand.empty()) {
            usage += " " + std::string(command.operand);
        }
        if (!command.second.empty()) {
            usage += " [" + std::string(command.second) + "]";
        }
        if (command.flags & kDeviceFlag) {
            usage += " [--device ID]";
        }
        if (command.flags & kSerialFlag) {
            usage += " [--serial N]";
        }
        if (command.flags & kJsonFlag) {
            usage += " [--json]";
        }
        if (command.flags & kAllFlag) {
            usage += " [--all]";
        }
        if (command.flags & kYesFlag) {
            usage += " [--yes]";
        }
        if (command.flags & kTemplateFlag) {
            usage += " [--template]";
        }
        if (command.flags & kCommentFlag) {
            usage += " [--comment TEXT]";
        }
        if (command.flags & kCsvFlag) {
            usage += " [--csv FILE]";
        }
        // The language is shown inside the brackets of --pdf because it is refused without it;
        // kLanguageFlag therefore has no text of its own.
        if (command.flags & kPdfFlag) {
            usage += " [--pdf FILE [--language NAME]]";
        }
        text += usage + "\n";
        std::string help(command.help);
        size_t start = 0;
        while (start <= help.size()) {
            const size_t end = help.find('\n', start);
            // Cuts the help text at its line breaks and indents each piece. For the last piece
            // `end` is npos, and the length passed is then larger than what is left, which substr
            // limits to the end of the text.
            text += "      " + help.substr(start, end - start) + "\n";
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    // The exit codes are written out here by hand, so a change to their constants has to be made
    // in this text too.
    text +=
        "  With one e-Torq actuator attached --device may be left out; with several it is\n"
        "  required. A restore writes through the window's own operations (Programmer, Write Set\n"
        "  Range, the power settings), never the identity, counters or records; the serial number\n"
        "  only with the Maintenance setting on and after a question that --yes does not answer.\n"
        "  Output goes to standard output, errors to standard error. Exit codes:\n"
        "    0  done (compare: the actuator holds the file's settings)\n"
        "    1  the settings of the file and the actuator differ (compare, restore read-back)\n"
        "    2  the command line is wrong, or several actuators are attached and --device is not\n"
        "       given\n"
        "    3  no e-Torq actuator is attached, or not the one named\n"
        "    4  the actuator stopped answering or refused an operation\n"
        "    5  the file cannot be read or written, or is refused (not a configuration of this\n"
        "       program, of a newer format, damaged, of another product, a value outside its\n"
        "       entry limits); history: the history cannot be read\n"
        "    6  restore: the writes were not confirmed; nothing was written\n"
        "    7  history: the shared history named by config.xml cannot be used; this computer's\n"
        "       events were listed\n";
    return text;
}

}  // namespace mx::app
