#include "ui/qt/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <sstream>

namespace mx::ui {

std::string PlacementText(const QWidget& window) {
    const QRect place = window.geometry();
    return std::to_string(place.left()) + " " + std::to_string(place.top()) + " " +
           std::to_string(place.width()) + " " + std::to_string(place.height());
}

void RestorePlacement(QWidget& window, const std::string& text) {
    std::istringstream in(text);
    int left = 0, top = 0, width = 0, height = 0;
    std::string rest;
    if (!(in >> left >> top >> width >> height) || (in >> rest) || width <= 0 || height <= 0) {
        return;
    }
    QRect place(left, top, width, height);
    const QScreen* screen = QGuiApplication::screenAt(place.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect room = screen->availableGeometry();
        place.setSize(place.size().boundedTo(room.size()));
        place.moveLeft(std::clamp(place.left(), room.left(), room.right() - place.width() + 1));
        place.moveTop(std::clamp(place.top(), room.top(), room.bottom() - place.height() + 1));
    }
    window.setGeometry(place);
}

}  // namespace mx::ui
