// korvane: the window program.
#include <QMessageBox>
#include <exception>

#include "app/Application.h"
#include "app/U_korvane.h"
#include "browser/WebBrowser.h"
#include "format/U_property.h"

int main(int argc, char** argv) {
    try {
        // Has to come before the application object is constructed.
        korvane::WebBrowser::InitializeBeforeApplication();
        korvane::KorvaneApplication app(argc, argv);
        korvane::TF_Main F_Main;
        // Declared after F_Main and so destroyed before it, while the window it was given still
        // exists.
        korvane::TF_Property F_Property(&F_Main);
        F_Main.SetPropertyDialog(&F_Property);
        // Just the first argument is used, decoded from the local 8-bit encoding.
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
