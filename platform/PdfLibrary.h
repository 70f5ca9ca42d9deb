#pragma once

#include <string>

#include "platform/Document.h"

namespace mx {

// The library that writes PDF files, loaded at run time so that a program links no toolkit for
// it: $ETORQ_PDF_LIBRARY when set, else libetorq_pdf.so (etorq_pdf.dll on Windows) beside the
// running program, else the system's library path. Its one function takes the document's JSON and
// the file's path and returns 1 when the file was written, else 0 with the reason in `error` (at
// most `errorSize` bytes with the ending zero).
inline constexpr char kPdfLibraryName[] = "etorq_pdf";
inline constexpr char kPdfLibraryEnvironment[] = "ETORQ_PDF_LIBRARY";
inline constexpr char kPdfWriteFunction[] = "etorq_write_pdf";
using PdfWriteFunction = int (*)(const char* document, const char* path, char* error,
                                 int errorSize);

// Writes PDF files through that library, loaded on first use; without it every write says that
// PDF files are not available, and why.
class PdfLibrary : public DocumentWriter {
  public:
    PdfLibrary() = default;
    ~PdfLibrary() override;
    PdfLibrary(const PdfLibrary&) = delete;
    PdfLibrary& operator=(const PdfLibrary&) = delete;

    std::string writePdf(const Document& document, const std::string& path) override;
    std::string unavailable() override { return load() ? "" : problem_; }

  private:
    bool load();

    bool tried_ = false;
    void* library_ = nullptr;
    PdfWriteFunction write_ = nullptr;
    std::string problem_;
};

}  // namespace mx
