#include "ui/Assembly.h"

#include "screen/Calibration.h"
#include "screen/ConfigurationFiles.h"
#include "screen/Factory.h"
#include "screen/Fields.h"
#include "screen/FullRead.h"
#include "screen/HistoryWindow.h"
#include "screen/LiveCalibration.h"
#include "screen/Monitoring.h"
#include "screen/Programming.h"
#include "screen/Records.h"
#include "screen/Report.h"
#include "screen/Summary.h"
#include "screen/TrendRecorder.h"
#include "screen/Units.h"

namespace mx::ui {

// One line per operation: screen_.<pointer> = make<Class>(the operations it is given);
Assembly::Assembly(Screen& screen) : screen_(screen) {
    screen_.units = make<Units>();
    screen_.summary = make<Summary>();
    screen_.units->onRangeShown = [summary = screen_.summary] { summary->Donne_Resume(false); };
    screen_.report = make<Report>();
    screen_.fullRead = make<FullRead>();
    screen_.records = make<Records>(*screen_.fullRead);
    screen_.monitoring = make<Monitoring>(*screen_.fullRead);
    screen_.trend = make<TrendRecorder>(*screen_.monitoring);
    screen_.programming = make<Programming>();
    screen_.calibration = make<Calibration>();
    screen_.factory = make<Factory>();
    screen_.files = make<ConfigurationFiles>();
    screen_.historyWindow = make<HistoryWindow>();
    // After every operation that handles a change of an entry box: it takes the value first.
    screen_.fields = make<Fields>();
    // Last: it guards the handlers that the others have attached.
    screen_.liveCalibration = make<LiveCalibration>(*screen_.calibration, *screen_.fullRead);
}

}  // namespace mx::ui
