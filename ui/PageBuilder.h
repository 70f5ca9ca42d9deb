#pragma once

#include <string>

#include "form/Form.h"

namespace mx::ui {

// Adds the controls of one tab page (or of a frame on it) to the main window's form.
class PageBuilder {
  public:
    // Adds the page itself to the tab control `tabs`.
    PageBuilder(form::Form& form, const std::string& tabs, const std::string& page)
        : form_(form), page_(form.add(form::Kind::TabPage, page, {}, "", -1, tabs)) {}

    // A control on the page, or in `parent` (a frame of the page) when one is given.
    form::Control& add(form::Kind kind, const std::string& name, form::Rect rect,
                       const std::string& text = "", int index = -1,
                       const std::string& parent = "") {
        return form_.add(kind, name, rect, text, index, parent.empty() ? page_.name() : parent);
    }

    // A read-only value field of the live display: green text on black.
    form::Control& liveValue(const std::string& name, form::Rect rect, int index = -1,
                             const std::string& parent = "") {
        form::Control& field = add(form::Kind::TextBox, name, rect, "", index, parent);
        field.setForeColor(form::colors::kLiveText);
        field.setBackColor(form::colors::kBlack);
        field.setReadOnly(true);
        return field;
    }

  private:
    form::Form& form_;
    form::Control& page_;
};

}  // namespace mx::ui
