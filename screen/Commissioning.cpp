/*
 * Builds the commissioning report of one actuator in two steps. FactsOfReport gathers the
 * configuration, the last firmware update from the history, the user, the computer and the date;
 * it leaves the order and the comments empty for its caller to fill. CommissioningDocument then
 * passes these facts to a Builder, which turns them into titled sections of rows without reading
 * the device or the history again. Values that were not read appear as "--", so a gap stays
 * visible in the report.
 */
#include "screen/Commissioning.h"
#include "screen/Controls.h"

#include <cmath>

#include "device/Identity.h"
#include "device/Records.h"
#include "device/UnitPairs.h"
#include "history/History.h"
#include "platform/DateFormat.h"
#include "platform/Numbers.h"

namespace mx {

using configfile::Configuration;
using param::Id;

namespace {

constexpr char kUnknown[] = "--";

// The settings in the window's order: the range by column, the left (first unit of the pair)
// first, as the Set Range tab shows it, and its unit pair apart; the others in one section.
bool RangeRow(Id id) {
    // RangeColumn gives a column of 0 or more for the settings that belong to the range and a
    // negative number for the others.
    return configfile::RangeColumn(id) >= 0;
}
// Leaves out what range() prints, so that no setting appears in both sections.
bool SettingRow(Id id) {
    return !RangeRow(id) && id != Id::UnitPair;
}
constexpr Id kStatistics[] = {Id::MotorCommands, Id::MotorDuration};

// Lives for a single build() call. It keeps references to the facts and the translation, so both
// must outlive it; CommissioningDocument meets this by using a temporary.
class Builder {
  public:
    Builder(const CommissioningFacts& facts, const Translate& translate, char separator)
        : facts_(facts), c_(facts.configuration), T(translate), separator_(separator) {}

    Document build() {
        Document document;
        const auto serial = configfile::SerialNumber(c_);
        const std::string serialText = serial ? std::to_string(*serial) : kUnknown;
        const auto code = configfile::ProductCode(c_);
        // Has to be set before the sections are built, because identity() prints product_, as do
        // the subtitle and the footer.
        product_ = code ? NomProduit(*code) : kUnknown;
        const std::string order = T(control::LabelNumeroCommande);
        document.title = T("Commissioning report");
        document.subtitle = {product_ + ", " + T("Serial No.") + " " + serialText,
                             order + " " + (facts_.order.empty() ? kUnknown : facts_.order),
                             facts_.date};
        // The order of this list is the order of the sections in the report.
        document.sections = {identity(serialText), settings(), range(),
                             counters(),           records(),  firmwareUpdate(),
                             commissioning(order)};
        document.signaturesTitle = T("Signatures");
        document.signatures = {{T("Technician"), T("Date")}, {T("Customer"), T("Date")}};
        document.footer = facts_.program + " - " + product_ + " " + serialText + " - " + order +
                          " " + facts_.order;
        document.pageCaption = T("Page");
        document.creator = facts_.program;
        return document;
    }

  private:
    // A value of the parameter table in its unit, as the window shows it.
    DocumentRow valueRow(Id id) {
        const int column = configfile::RangeColumn(id);
        const std::string_view pattern =
            column >= 0 ? UnitFormat(configfile::RangeUnit(c_), column) : param::Of(id).format;
        // The travel is shown without its direction, as the window shows it.
        const double number = id == Id::HighPoint ? std::fabs(configfile::ValueInUnit(c_, id))
                                                  : configfile::ValueInUnit(c_, id);
        const std::string value =
            c_[id].known() ? FormatNumber(number, pattern.empty() ? "0" : pattern, separator_)
                           : kUnknown;
        return {T(label(id)), value, configfile::UnitOf(c_, id)};
    }
    static std::string label(Id id) { return std::string(configfile::LabelOf(id)); }
    // Translates the key but not the value, so a value that needs translating must arrive
    // translated. An empty value becomes "--", which is how the callers mark something not read.
    DocumentRow textRow(const std::string& key, const std::string& value) {
        return {T(key), value.empty() ? kUnknown : value, ""};
    }

    DocumentSection identity(const std::string& serial) {
        const auto code = configfile::ProductCode(c_);
        return {T("Identity"),
                {textRow("Product", product_),
                 textRow(label(Id::ProductCode), code ? std::to_string(*code) : ""),
                 textRow("Firmware version", configfile::FirmwareVersionText(c_)),
                 textRow(label(Id::SerialNumber), serial),
                 textRow("Bootloader version", configfile::BootloaderVersion(c_)),
                 textRow("Actuator", std::to_string(facts_.actuator))}};
    }

    // Follows the order of param::kSettings, so a setting added to that table shows up here
    // without a change, unless RangeRow claims it.
    DocumentSection settings() {
        DocumentSection section{T("Settings"), {}};
        for (const Id id : param::kSettings) {
            if (SettingRow(id)) {
                section.rows.push_back(valueRow(id));
            }
        }
        return section;
    }

    DocumentSection range() {
        const int unit = configfile::RangeUnit(c_);
        DocumentSection section{
            T("Range"),
            {textRow(label(Id::UnitPair),
                     KnownUnit(unit) ? std::string(kUnitPairs[unit].text) : "")}};
        for (const Id id : param::kSettings) {
            if (RangeRow(id)) {
                section.rows.push_back(valueRow(id));
            }
        }
        // The high point and the calibration date are added by hand at the end, after the range
        // values taken from the settings table.
        section.rows.push_back(valueRow(Id::HighPoint));
        section.rows.push_back(
            textRow(label(Id::CalibrationDate),
                    c_[Id::CalibrationDate].known() ? c_[Id::CalibrationDate].date : ""));
        return section;
    }

    DocumentSection counters() {
        DocumentSection section{T("Counters"), {}};
        for (const Id id : kStatistics) {
            section.rows.push_back(valueRow(id));
        }
        for (const Id id : param::kCpuCounters) {
            section.rows.push_back(valueRow(id));
        }
        return section;
    }

    // Tells three cases apart: a record that was not read prints "--", one that was read but holds
    // no date prints "none", and otherwise the date is followed by who made it.
    DocumentSection records() {
        DocumentSection section{T("Records"), {}};
        for (const Id id : param::kRecords) {
            const configfile::SavedValue& record = c_[id];
            std::string text;
            if (record.known()) {
                text = record.date.empty() ? T("none") : record.date + " " + record.who;
            }
            section.rows.push_back(textRow(label(id), text));
        }
        return section;
    }

    // A history that cannot be read and a history without an update get different sentences, so
    // that a read failure is not taken for an actuator that was never updated.
    DocumentSection firmwareUpdate() {
        DocumentSection section{T("Last firmware update"), {}};
        if (!facts_.historyRead) {
            section.rows.push_back({"", T("The history cannot be read."), ""});
            return section;
        }
        if (!facts_.firmwareUpdate) {
            section.rows.push_back({"", T("The history holds no firmware update of it."), ""});
            return section;
        }
        const history::Event& update = *facts_.firmwareUpdate;
        const std::string outcome = T(std::string(history::TextOf(update.outcome)));
        section.rows = {
            textRow("Date", history::TimeText(update.time)),
            textRow("Outcome", update.step.empty() ? outcome : outcome + ": " + update.step),
            textRow("Firmware version", update.firmware),
            textRow("Computer", update.computer),
            textRow("User", update.user),
            textRow("Detail", update.detail),
        };
        return section;
    }

    DocumentSection commissioning(const std::string& order) {
        return {T("Commissioning"),
                {{order, facts_.order.empty() ? kUnknown : facts_.order, ""},
                 textRow(control::LabelCommentaires, facts_.comments),
                 textRow("Technician", facts_.technician),
                 textRow("Computer", facts_.computer),
                 textRow("Date", facts_.date)}};
    }

    const CommissioningFacts& facts_;
    const Configuration& c_;
    const Translate& T;
    char separator_;
    std::string product_;
};

}  // namespace

Document CommissioningDocument(const CommissioningFacts& facts, const Translate& translate,
                               char separator) {
    return Builder(facts, translate, separator).build();
}

// Without a serial number there is nothing to search for: the result is empty but read stays true,
// so the report says that no update is held, not that the history failed.
std::optional<history::Event> LastFirmwareUpdate(history::History& history,
                                                 std::optional<int64_t> serial, bool& read) {
    read = true;
    if (!serial) {
        return std::nullopt;
    }
    history::Filter filter;
    filter.serialNumber = serial;
    filter.operation = history::Operation::FirmwareUpdate;
    // One event is enough, which relies on the history listing the newest first.
    filter.limit = 1;
    const history::Listing listing = history.list(filter);
    read = listing.source != history::Source::None;
    if (listing.events.empty()) {
        return std::nullopt;
    }
    return listing.events.front();
}

// A null history is accepted and reported as one that cannot be read. The configuration is copied
// into the facts, so the caller's own may change afterwards.
CommissioningFacts FactsOfReport(const Configuration& configuration, int32_t actuator,
                                 history::History* history, Services& services) {
    CommissioningFacts facts;
    facts.configuration = configuration;
    facts.actuator = actuator;
    if (history) {
        facts.firmwareUpdate = LastFirmwareUpdate(*history, configfile::SerialNumber(configuration),
                                                  facts.historyRead);
    } else {
        facts.historyRead = false;
    }
    facts.program = std::string("eTorqMX33 ") + ETORQ_VERSION;
    facts.technician = UserName(services.names);
    facts.computer = ComputerName(services.names);
    LocaleFormats& locale = services.locale;
    facts.date = FormatDateTime(services.clock.now(),
                                locale.shortDatePattern() + " " + locale.longTimePattern());
    return facts;
}

}  // namespace mx
