/*
 * Saves a window's place as text, puts it back, and moves windows that reach beyond their screen.
 * The functions that place a window take a screen's free area from RoomAt and fit a rectangle into
 * it with Within. PlacementText and RestorePlacement measure the window's inside, KeepOnScreen its
 * frame.
 */
#include "ui/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <sstream>

namespace mx::ui {

namespace {

// The room of the screen that holds `point`, else of the primary screen.
QRect RoomAt(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

// `place` moved, and made smaller where it must, to lie within `room`.
QRect Within(QRect place, const QRect& room) {
    // The size is cut first so that the upper bounds below cannot fall under the lower ones, which
    // std::clamp requires. QRect::right() is left + width - 1, hence the + 1: in a room 1920 wide
    // from 0, a place 800 wide starts at 1120 at most.
    place.setSize(place.size().boundedTo(room.size()));
    place.moveLeft(std::clamp(place.left(), room.left(), room.right() - place.width() + 1));
    place.moveTop(std::clamp(place.top(), room.top(), room.bottom() - place.height() + 1));
    return place;
}

}  // namespace

std::string PlacementText(const QWidget& window) {
    const QRect place = window.geometry();
    return std::to_string(place.left()) + " " + std::to_string(place.top()) + " " +
           std::to_string(place.width()) + " " + std::to_string(place.height());
}

void RestorePlacement(QWidget& window, const std::string& text, QSize content) {
    std::istringstream in(text);
    int left = 0, top = 0, width = 0, height = 0;
    std::string rest;
    if (!(in >> left >> top >> width >> height) || (in >> rest) || width <= 0 || height <= 0) {
        return;
    }
    QRect place(left, top, width, height);
    place.setSize(place.size().expandedTo(content));
    // The saved size, not the one grown to `content`, gives the centre, so growing cannot change
    // which screen is chosen.
    const QRect room = RoomAt(QRect(left, top, width, height).center());
    window.setGeometry(room.isValid() ? Within(place, room) : place);
}

void PlaceOnScreen(QWidget& window, const QWidget* near) {
    const QPoint centre =
        near && near->isVisible() ? near->frameGeometry().center() : window.geometry().center();
    const QRect room = RoomAt(near ? centre : QPoint());
    if (!room.isValid()) {
        return;
    }
    QRect place(QPoint(), window.size().boundedTo(room.size()));
    place.moveCenter(near ? centre : room.center());
    window.setGeometry(Within(place, room));
}

void KeepOnScreen(QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect room = RoomAt(frame.center());
    if (!room.isValid() || room.contains(frame)) {
        return;
    }
    const QRect inside = Within(frame, room);
    if (inside.size() != frame.size()) {
        // resize() takes the size of the inside, so only the frame's excess comes off it; move()
        // below takes the frame's corner.
        window.resize(window.size() - (frame.size() - inside.size()));
    }
    window.move(inside.topLeft());
}

}  // namespace mx::ui
