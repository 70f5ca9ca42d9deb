#pragma once

#include "screen/Fields.h"
#include "screen/FullRead.h"
#include "screen/Monitoring.h"
#include "screen/Records.h"
#include "screen/Screen.h"
#include "screen/Summary.h"
#include "screen/Units.h"

namespace mx::test {

// The reading operations of the main window, created and linked as the window does, with the
// unit lists filled and "PSI-bar" selected.
struct ReadingObjects {
    Units units;
    Summary summary;
    FullRead fullRead;
    Records records;
    Monitoring monitoring;
    Fields fields;

    explicit ReadingObjects(Screen& screen)
        : units(screen),
          summary(screen),
          fullRead(screen),
          records(screen, fullRead),
          monitoring(screen, fullRead),
          fields(screen) {
        screen.fields = &fields;
        screen.units = &units;
        screen.summary = &summary;
        screen.fullRead = &fullRead;
        screen.records = &records;
        screen.monitoring = &monitoring;
        units.onRangeShown = [this] { summary.Donne_Resume(false); };
        units.Donne_ListeUnites();
        units.Donne_ListeCalibration();
        screen("ListeUnites").setSelected(1);
    }
};

}  // namespace mx::test
