#pragma once

#include <string>

#include "screen/Screen.h"

namespace mx {

// The summary column `LeResume`: the settings as the window holds them, blue when they are
// the values just read from the actuator, black once something was changed in the window.
class Summary {
  public:
    explicit Summary(Screen& screen);

    void Donne_Resume(bool ValeurEtorq);

  private:
    std::string tabCaption(int tab);

    Screen& screen_;
};

}  // namespace mx
