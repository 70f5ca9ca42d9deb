#pragma once

namespace mx::ui {

// The pictures that ship beside the program.
constexpr const char* kActuatorPicture = "etorq.png";  // main window and about box
constexpr const char* kSplashPicture = "splash.png";
constexpr const char* kIconPicture = "eTorqMX33.png";

}  // namespace mx::ui
