#pragma once

#include <string>

#include "form/Form.h"
#include "platform/ProcessStarter.h"
#include "platform/Services.h"

namespace mx::ui {

// The about box `frmAbout`: the program's name and version, when it was built and with which
// libraries, the device library it uses, and a button that starts the system's information tool
// when one is installed.
class About {
  public:
    // `searchPath` is the list of folders (as in PATH) where the information tool is looked for.
    About(Dialogs& dialogs, ProcessStarter& starter, std::string searchPath);

    form::Form& form() { return form_; }
    void Form_Load();

    // The first system-information tool installed in one of the folders of `searchPath`, or an
    // empty text when there is none.
    static std::string FindSystemInfoTool(const std::string& searchPath);
    // "Version " and the program's version, major.minor.revision.
    static std::string VersionText();
    // When the program was built, and the versions of the libraries it was built with.
    static std::string BuildText();

  private:
    void cmdSysInfo_Click();

    Dialogs& dialogs_;
    ProcessStarter& starter_;
    std::string searchPath_;
    std::string tool_;
    form::Form form_;
};

}  // namespace mx::ui
