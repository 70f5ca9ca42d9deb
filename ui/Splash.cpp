#include "ui/Splash.h"
#include "screen/Controls.h"

#include "ui/Pictures.h"

namespace mx::ui {

using form::Kind;

Splash::Splash(Windows& windows) : windows_(windows), form_("frmSplash", "", {0, 0, 9105, 6945}) {
    form_.setBorderless(true);
    // A black rectangle behind the picture makes its thin border.
    form_.add(Kind::Shape, control::ShapeBorder, {0, 0, 9105, 6945})
        .setBackColor(form::colors::kBlack);
    form::Control& picture = form_.add(Kind::Picture, control::Image1, {15, 15, 9075, 6915});
    picture.setImage(kSplashPicture);
    // The splash closes on time, or at a click or key, whatever the link thread is doing.
    picture.setHandling(form::Handling::WindowThread);
    picture.onClick = [this] { close(); };
    picture.onKeyPress = [this](int) { close(); };
    form::Control& timer = form_.add(Kind::Timer, control::Timer1, {});
    timer.setInterval(kShowMs);
    timer.setHandling(form::Handling::WindowThread);
    timer.onTimer = [this] { close(); };
}

void Splash::Show() {
    form_(control::Timer1).setRunning(true);
    form_(control::Image1).setFocus();
    windows_.show(form_);
}

void Splash::close() {
    form_(control::Timer1).setRunning(false);
    form_.hide();
}

}  // namespace mx::ui
