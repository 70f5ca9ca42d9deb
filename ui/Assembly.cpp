#include "ui/Assembly.h"

#include "calibration/Calibration.h"
#include "calibration/Factory.h"
#include "calibration/Programming.h"
#include "calibration/Report.h"
#include "calibration/Summary.h"
#include "calibration/Units.h"
#include "device/FullRead.h"
#include "device/Monitoring.h"
#include "device/Records.h"

namespace mx::ui {

// One line per operation: screen_.<pointer> = make<Class>();
Assembly::Assembly(Screen& screen) : screen_(screen) {
    screen_.units = make<Units>();
    screen_.summary = make<Summary>();
    screen_.report = make<Report>();
    screen_.fullRead = make<FullRead>();
    screen_.records = make<Records>();
    screen_.monitoring = make<Monitoring>();
    screen_.programming = make<Programming>();
    screen_.calibration = make<Calibration>();
    screen_.factory = make<Factory>();
}

}  // namespace mx::ui
