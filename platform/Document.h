#pragma once

#include <string>
#include <vector>

namespace mx {

// A document to print, without a toolkit: a title and the lines under it, sections of rows, and
// at its end the places where readers sign. A writer lays it out on pages of its own.
struct DocumentRow {
    std::string label;
    std::string value;  // may hold several lines
    std::string unit;
    // A row without a label or a unit is a paragraph across the page.
    bool paragraph() const { return label.empty() && unit.empty(); }
};

struct DocumentSection {
    std::string title;
    std::vector<DocumentRow> rows;
};

// A caption under an empty line to sign on ("Technician"), and the date line beside it.
struct DocumentSignature {
    std::string caption;
    std::string dateCaption;
};

struct Document {
    std::string title;
    std::vector<std::string> subtitle;  // lines under the title
    std::vector<DocumentSection> sections;
    std::string signaturesTitle;
    std::vector<DocumentSignature> signatures;  // kept together on the last page
    std::string footer;                         // at the foot of every page, with its number
    std::string pageCaption;                    // "Page": "Page 1 / 2"
    std::string creator;                        // the program, in the file's own fields
};

// The document as the writer takes it: a JSON object of the fields above.
std::string DocumentJson(const Document& document);

// Writes documents into files of a printable format.
class DocumentWriter {
  public:
    virtual ~DocumentWriter() = default;
    // Writes `document` as a PDF file at `path`; an empty text when it did, else why not.
    virtual std::string writePdf(const Document& document, const std::string& path) = 0;
    // Why no PDF file can be written at all (the writer is missing); empty when one can.
    virtual std::string unavailable() = 0;
};

}  // namespace mx
