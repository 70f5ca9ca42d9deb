#include "platform/PdfLibrary.h"

#include <dlfcn.h>

#include <array>

#include "platform/RuntimeLibrary.h"

namespace mx {

PdfLibrary::~PdfLibrary() {
    if (library_ != nullptr) {
        ::dlclose(library_);
    }
}

bool PdfLibrary::load() {
    if (tried_) {
        return write_ != nullptr;
    }
    tried_ = true;
    const std::string path = LocateRuntimeLibrary(kPdfLibraryEnvironment, kPdfLibraryFile);
    // The toolkit it brings stays loaded to the end: its own clean-up runs at the program's exit.
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library_ == nullptr) {
        problem_ = "PDF files are not available: " + RuntimeLibraryError();
        return false;
    }
    write_ = reinterpret_cast<PdfWriteFunction>(::dlsym(library_, kPdfWriteFunction));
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
