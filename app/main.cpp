// eTorqMX33-window: the windows of the configuration program, which eTorqMX33 runs in its place
// when no console command is given.
#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "link/KrvintfcLibrary.h"
#include "link/LinkThread.h"
#include "platform/AcceleratedClock.h"
#include "platform/PdfLibrary.h"
#include "platform/ProcessStarter.h"
#include "platform/ProgramFolders.h"
#include "platform/QtServices.h"
#include "platform/Trace.h"
#include "store/ConfigStore.h"
#include "store/ConfigUpgrade.h"
#include "ui/MainScreen.h"
#include "ui/Pictures.h"
#include "ui/qt/FormView.h"
#include "ui/qt/QtWindows.h"
#include "ui/qt/TrendWindow.h"
#include "ui/qt/WindowPlacement.h"

namespace {

// The config.xml setting that keeps the main window's size and place between runs, in
// device-independent pixels.
constexpr const char* kPlacementSetting = "WindowPlacement";

int signalPipe[2] = {-1, -1};
bool quitRequested = false;
// The main window, once it exists: a signal ends it without asking anything.
mx::ui::MainScreen* mainScreen = nullptr;

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the program the ordinary way, so that the device is closed.
void QuitOnSignals(QApplication& application) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = read(signalPipe[0], &byte, 1);
        quitRequested = true;
        if (mainScreen) {
            mainScreen->AskBeforeQuitting = false;
        }
        // Closing the windows ends the modal runs too (the device selection); the main window
        // closes once its close has been handled (a calibration left), which ends the loop.
        QApplication::closeAllWindows();
    });
    std::signal(SIGINT, OnTerminate);
    std::signal(SIGTERM, OnTerminate);
}

}  // namespace

int main(int argc, char** argv) {
    const mx::app::StartOptions options = mx::app::ReadStartOptions(argc, argv);
    if (options.trace) {
        mx::trace::Enable();
    }
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("eTorqMX33"));
    const mx::ProgramFolders folders = mx::RunningProgramFolders();
    const QString pictures = QString::fromStdString(folders.shipped);
    application.setWindowIcon(QIcon(pictures + "/" + mx::ui::kIconPicture));
    QuitOnSignals(application);

    mx::app::ProductionServices services;
    if (const std::string problem = mx::KeepUserCopy(folders, "config.xml", mx::MergeShippedConfig);
        !problem.empty()) {
        services.dialogs.showMessage(problem, mx::BoxTitle("config.xml"), mx::BoxButtons::Ok,
                                     mx::BoxIcon::Error);
    }
    // Every handler of the windows, so every exchange, runs on the link thread; what it shows is
    // asked of this thread, which never waits for it.
    mx::app::QtWindowThread windowThread;
    mx::LinkThread link(windowThread);
    mx::DialogsOnWindowThread dialogs(services.dialogs, link);
    std::optional<mx::AcceleratedClock> accelerated;
    mx::Services linkServices{dialogs,
                              mx::RunClock(services.clock, accelerated, mx::kProgramClockSpeed,
                                           mx::AcceleratedTime::Real),
                              services.locale, services.names};
    mx::KrvintfcLibrary device(dialogs);
    mx::ConfigStore store(folders.data);
    store.RemoveStaleTemporaryFiles();
    mx::ui::QtWindows qtWindows(pictures, &link);
    mx::ui::WindowsOnWindowThread windows(qtWindows, link);
    mx::DetachedProcessStarter starter;
    const char* searchPath = std::getenv("PATH");
    mx::ui::MainScreen main(mx::ui::Platform{device, store, linkServices, windows, starter,
                                             folders.program, searchPath ? searchPath : ""});
    main.transaction().setGate(&link);
    main.form().setJobs(&link);
    mx::PdfLibrary pdf;
    mx::DocumentsOnWindowThread documents(pdf, link);
    main.screen().documents = &documents;

    mainScreen = &main;
    mx::ui::FormView view(main.form(), pictures);
    view.setEscapeCloses(false);
    qtWindows.setOwner(&view);
    mx::ui::TrendWindow trend(main.screen(), *main.screen().trend, &view);
    // The window opens where it was left, never smaller than what it shows nor off the screen,
    // and its place is kept when it closes.
    const auto placement = store.LitParametre(kPlacementSetting);
    if (placement) {
        mx::ui::RestorePlacement(view, *placement, view.contentSize());
    }
    QObject::connect(&view, &QDialog::finished, &application, &QApplication::quit);

    // The device selection, then the window and its activation.
    bool shown = false;
    link.post(&main.form(), mx::JobKind::User, [&] {
        main.Form_Load();
        windowThread.post([&] {
            // A signal that came while the device selection was open ends the program here.
            if (quitRequested) {
                QApplication::quit();
                return;
            }
            view.show();
            // Its frame, known now, is on the screen too.
            QTimer::singleShot(0, &view, [&view] { mx::ui::KeepOnScreen(view); });
            // The keyboard comes here once the device selection is gone, window manager or not.
            view.activateWindow();
            shown = true;
            link.post(&main.form(), mx::JobKind::User, [&main] { main.Form_Activate(); });
        });
    });
    const int code = application.exec();
    mainScreen = nullptr;
    link.stop();
    if (shown) {
        store.EcritParametre(kPlacementSetting, mx::ui::PlacementText(view));
    }
    main.Form_Unload();
    return code;
}
