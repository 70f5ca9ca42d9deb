#pragma once

#include <array>
#include <cstdint>

#include "link/Transaction.h"

namespace mx {

// The live measures block of command 0xF2 as it came.
using MeasuresBlock = std::array<uint8_t, 28>;

// State of the main window that every tab and most operations share.
struct MainState {
    int32_t UsbId = 1;    // unique id of the selected actuator
    LinkFlags link;       // TimeOut and CrcError of the last exchange
    double Position = 0;  // valve opening in percent
    bool PointHaut = false;
    bool PointBas = false;
    MeasuresBlock Mesures{};  // last live measures block
};

}  // namespace mx
