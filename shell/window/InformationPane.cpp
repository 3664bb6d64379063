// The information pane: its toolbar buttons, the browser's notifications, the reload timer
// (Timer1) and the splitter that keeps the pane at its height (Timer2).
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include "shell/browser/WebBrowser.h"
#include "shell/resources/Resources.h"
#include "shell/window/MainWindowLayout.h"
#include "shell/window/U_korvane.h"

namespace korvane {

void TF_Main::ToolButton1Click() { CppWebBrowser1->GoBack(); }
void TF_Main::ToolButton2Click() { CppWebBrowser1->GoForward(); }
void TF_Main::ToolButton3Click() { CppWebBrowser1->Refresh(); }
void TF_Main::ToolButton4Click() { CppWebBrowser1->Navigate(HomeUrl); }

void TF_Main::Timer1Timer() { CppWebBrowser1->Refresh(); }

void TF_Main::StopTimer1() {
    Timer1->setInterval(0);
    Timer1->stop();
}

void TF_Main::RestartTimer1() {
    Timer1->setInterval(m_reloadInterval);
    Timer1->start();
}

void TF_Main::CppWebBrowser1DownloadBegin() { StopTimer1(); }
void TF_Main::CppWebBrowser1DownloadComplete() { RestartTimer1(); }
void TF_Main::CppWebBrowser1Enter() { StopTimer1(); }
void TF_Main::CppWebBrowser1Exit() { RestartTimer1(); }

void TF_Main::CppWebBrowser1LoadFailed() {
    // Offline, or the site does not answer: the pane explains the program itself. Home tries the
    // home page again.
    CppWebBrowser1->ShowHtml(OfflinePage(QString::fromStdString(m_settings.file)), QUrl(QStringLiteral("qrc:/korvane/")));
}

void TF_Main::CppWebBrowser1CommandStateChange(int command, bool enable) {
    QToolButton* button = nullptr;
    int image = 0;
    if (command == BrowserCommand::Forward) {
        button = ToolButton2;
        image = enable ? 2 : 3;
    } else if (command == BrowserCommand::Back) {
        button = ToolButton1;
        image = enable ? 0 : 1;
    }
    if (!button) return;
    button->setIcon(ImageList1[static_cast<std::size_t>(image)]);
    button->setProperty("imageIndex", image);
}

int TF_Main::PaneHeight() const { return Splitter1->sizes().value(0); }

void TF_Main::SetPaneHeight(int height) {
    QList<int> sizes = Splitter1->sizes();
    int total = sizes.value(0) + sizes.value(1);
    Splitter1->setSizes({height, std::max(1, total - height)});
}

void TF_Main::Splitter1Moved() {
    if (PaneHeight() < kPaneHeight) {
        SetPaneHeight(kPaneHeight - 1);
        Timer2->start();
    }
}

void TF_Main::Timer2Timer() {
    Timer2->stop();
    SetPaneHeight(kPaneHeight);
}

void TF_Main::H1Click() {
    const int panel = Panel1->height();
    if (panel >= 50) SetPaneHeight(PaneHeight() + panel - 30);
    else SetPaneHeight(kPaneHeight);
}

}  // namespace korvane
