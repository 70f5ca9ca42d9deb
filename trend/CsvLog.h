#pragma once

#include <string>

#include "trend/Sample.h"

namespace mx::trend {

// The data log of continuous reading: a CSV file (RFC 4180, comma separated, CRLF line ends,
// UTF-8) with a header line, then one row per sample as it comes. The file is opened, written
// and closed for each row, so that a crash loses at most the row being written and no handle
// stays open between ticks. Numbers are written with a point whatever the locale, so that any
// program reads them; a value the sample lacks is an empty field.
class CsvLog {
  public:
    static std::string Header();
    static std::string Row(const Sample& sample);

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
