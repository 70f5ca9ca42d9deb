#pragma once

#include <string>

class QWidget;

namespace mx::ui {

// A window's size and place as a setting: "left top width height", in pixels.
std::string PlacementText(const QWidget& window);
// Puts the window where the setting says, as far as it fits: a place off every screen is brought
// onto the primary one, a size larger than that screen is made to fit. A setting that is not four
// numbers changes nothing.
void RestorePlacement(QWidget& window, const std::string& text);

}  // namespace mx::ui
