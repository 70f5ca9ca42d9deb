#pragma once

#include <gtest/gtest.h>

#include <string>

#include "configfile/Configuration.h"
#include "device/ActuatorImage.h"
#include "device/ImageReader.h"
#include "device/Memory.h"
#include "sim/FactoryBench.h"
#include "tests/support/FakeServices.h"
#include "tests/support/InProcessBench.h"
#include "tests/support/RecordingAccess.h"

namespace mx::test {

// One current MX33 of the factory bench, inside the test process, with the model over it.
struct ConfigFixture : ::testing::Test {
    FakeServices fakes;
    sim::Bench bench{sim::FactoryBench(), 0};
    sim::InProcessBench inProcess{bench, [this] { return fakes.clock.sleptMs; }};
    RecordingAccess access{inProcess};
    MainState state;
    Transaction transaction{access, fakes.services, state.link};
    Memory memory{transaction, state, [] { return std::string("MXA/MXB Absent"); }};

    ConfigFixture() { state.UsbId = sim::kCurrentMx33Id; }

    sim::Device& actuator() { return *bench.find(sim::kCurrentMx33Id); }
    // The actuator as a whole read finds it now; `complete`: every exchange goes through.
    configfile::Configuration read(bool complete = true) {
        const LocalDateTime when = fakes.clock.now();
        ActuatorImage image;
        image.reset(state.UsbId);
        ImageReader reader(memory, image);
        EXPECT_EQ(reader.readAll(kPsiBar).complete, complete);
        return configfile::FromImage(image, when, "WS12", "tech");
    }
};

}  // namespace mx::test
