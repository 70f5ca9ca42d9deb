#pragma once

#include <QSize>

#include <string>

class QWidget;

namespace mx::ui {

// A window's size and place as a setting: "left top width height" of its inside, in
// device-independent pixels (the toolkit's: 1/96 inch at 100 %), whatever the scale it ran at.
std::string PlacementText(const QWidget& window);
// Puts the window where the setting says, as far as it fits the screen it lands on (the primary
// one when the place is off every screen): no larger than the screen's room, no smaller than
// `content` (the size at which the window shows all it holds) unless the screen is, and wholly
// on the screen. A setting that is not four numbers (a size of at least 1) changes nothing.
void RestorePlacement(QWidget& window, const std::string& text, QSize content = {});

// Puts a window that is not yet shown wholly on the screen: centred on `near` (or on its
// screen), no larger than the screen's room.
void PlaceOnScreen(QWidget& window, const QWidget* near);
// Moves a window on screen, its frame included, back within its screen's room where it reaches
// beyond it (once it is shown, when its frame is known).
void KeepOnScreen(QWidget& window);

}  // namespace mx::ui
