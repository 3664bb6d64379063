// korvane: the window program.
#include <QMessageBox>
#include <csignal>
#include <exception>
#include <memory>

#include "core/io/EndingSignals.h"
#include "core/io/StandardDescriptors.h"
#include "shell/app/Application.h"
#include "shell/app/LargePages.h"
#include "shell/window/U_korvane.h"
#include "shell/browser/WebBrowser.h"
#include "shell/format/U_property.h"

int main(int argc, char** argv) {
    // Before anything opens a file (the settings, a page being saved, Qt's own): a descriptor 0,
    // 1 or 2 the window was started without is opened on /dev/null, so that Qt's warnings on
    // standard error never land in one of the program's files.
    (void)korvane::OpenClosedStandardDescriptors();
    korvane::KeepRootInItsOwnHome();
    korvane::RestartWithLargePages(argv);
    // Past a file size limit (ulimit -f) a save would end the program with SIGXFSZ; ignored,
    // the write fails with EFBIG and the save reports it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of a FIFO that goes away in the middle of a save would end the program with
    // SIGPIPE; ignored, the write fails with EPIPE and the save reports it.
    std::signal(SIGPIPE, SIG_IGN);
    // A signal that ends the program (TERM from the session's end, HUP, INT) waits while Save or the
    // settings file overwrites a file in place, whichever thread it reaches, so the file is the old
    // page or the new one whole; a named temporary is removed before the program ends.
    korvane::HandleEndingSignals();
    try {
        korvane::WebBrowser::InitializeBeforeApplication();
        korvane::KorvaneApplication app(argc, argv);
        korvane::TF_Main F_Main(std::make_unique<korvane::TF_Property>());
        if (argc > 1) F_Main.SetCommandLineArgument(QString::fromLocal8Bit(argv[1]));
        F_Main.show();
        F_Main.activateWindow();
        app.exec();
    } catch (const std::exception& e) {
        korvane::ShowErrorBox(nullptr, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        korvane::ShowErrorBox(nullptr, QString());
    }
    return 0;
}
