#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trend/Sample.h"

namespace mx::trend {

// The file choosers' filter of data logs.
inline constexpr char kCsvFilter[] = "CSV files (*.csv)|*.csv";

// The data log of continuous reading: a CSV file (RFC 4180, comma separated, CRLF line ends,
// UTF-8) with a header line, then one row per sample as it comes, its time in ISO 8601 with the
// milliseconds and the offset from UTC ("2024-05-17T14:30:05.123+02:00"). The file is opened,
// written and closed for each row, so that a crash loses at most the row being written and no
// handle stays open between ticks. Numbers are written with a point whatever the locale, so that
// any program reads them; a value the sample lacks is an empty field.
class CsvLog {
  public:
    static std::string Header();
    static std::string Row(const Sample& sample);
    // The sample of a row (without its line end); nothing when the line is not a row of a data
    // log. A row of an older log, whose time has whole seconds and no offset, is taken in this
    // computer's time zone.
    static std::optional<Sample> ParseRow(std::string_view line);

    // A data log read back: the samples of its rows in their order, and how many lines were
    // left out as no rows (the one a crash cut short, say).
    struct Contents {
        std::vector<Sample> samples;
        int linesLeftOut = 0;
    };
    // Nothing, and why in `problem`, when the file cannot be read or does not begin with the
    // header of a data log.
    static std::optional<Contents> Read(const std::string& path, std::string& problem);

    // Creates the file `path` (replacing one of that name, whole, by ReplaceFile; for a symbolic
    // link the file it leads to, which the log then writes) with the header line and starts
    // logging into it. Returns why it could not; an empty text when it is done.
    std::string start(const std::string& path);
    // Appends the sample's row (AppendToFile: a regular file only). Returns why it could not; an
    // empty text when it is done.
    std::string append(const Sample& sample);
    void stop();

    bool active() const { return active_; }
    const std::string& path() const { return path_; }
    // Rows written since the log was last started.
    long rows() const { return rows_; }

  private:
    std::string path_;
    bool active_ = false;
    long rows_ = 0;
};

}  // namespace mx::trend
