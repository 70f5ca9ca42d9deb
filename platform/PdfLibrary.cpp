#include "platform/PdfLibrary.h"

#include <array>

#include "platform/RuntimeLibrary.h"

namespace mx {

// The library stays loaded to the end: the toolkit it brings runs its own clean-up at the
// program's exit, which unloading it earlier would cut short.
PdfLibrary::~PdfLibrary() = default;

bool PdfLibrary::load() {
    if (tried_) {
        return write_ != nullptr;
    }
    tried_ = true;
    const std::string path =
        LocateRuntimeLibrary(kPdfLibraryEnvironment, RuntimeLibraryFileName(kPdfLibraryName));
    library_ = OpenRuntimeLibrary(path);
    if (library_ == nullptr) {
        problem_ = "PDF files are not available: " + RuntimeLibraryError();
        return false;
    }
    write_ = reinterpret_cast<PdfWriteFunction>(RuntimeSymbol(library_, kPdfWriteFunction));
    if (write_ == nullptr) {
        problem_ = "PDF files are not available: " + path + " has no " + kPdfWriteFunction;
        return false;
    }
    return true;
}

std::string PdfLibrary::writePdf(const Document& document, const std::string& path) {
    if (!load()) {
        return problem_;
    }
    std::array<char, 1024> error{};
    if (write_(DocumentJson(document).c_str(), path.c_str(), error.data(),
               static_cast<int>(error.size())) == 1) {
        return "";
    }
    return error[0] != '\0' ? std::string(error.data()) : "the PDF file was not written";
}

}  // namespace mx
