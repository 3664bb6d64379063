#include "shell/window/InformationPane.h"

#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "shell/browser/WebBrowser.h"
#include "shell/resources/Resources.h"
#include "shell/window/MainWindowLayout.h"

namespace korvane {

void InformationPane::ShowHome(const QString& address) {
    m_homeUrl = address;
    Home();
}

void InformationPane::Back() { m_parts.browser->GoBack(); }
void InformationPane::Forward() { m_parts.browser->GoForward(); }
void InformationPane::Reload() { m_parts.browser->Refresh(); }
void InformationPane::Home() {
    // The home page comes with the program: a desktop program does not call home at each start,
    // and the page is there without a network. It is shown at its own address, so that its
    // place in the history, a reload and its links work as a fetched page's would.
    if (m_homeUrl == QLatin1String(kHomeAddress))
        m_parts.browser->ShowHtml(HomePage(QString::fromStdString(m_settingsPath)), QUrl(m_homeUrl));
    else
        m_parts.browser->Navigate(m_homeUrl);
}

void InformationPane::ShowOfflinePage() {
    // Offline, or the site does not answer: the pane explains the program itself. Home goes back
    // to the home page.
    m_parts.browser->ShowHtml(OfflinePage(QString::fromStdString(m_settingsPath)), QUrl(QStringLiteral("qrc:/korvane/")));
}

void InformationPane::CommandStateChanged(int command, bool enable) {
    QToolButton* button = nullptr;
    int image = 0;
    if (command == BrowserCommand::Forward) {
        button = m_parts.forward;
        image = enable ? 2 : 3;
    } else if (command == BrowserCommand::Back) {
        button = m_parts.back;
        image = enable ? 0 : 1;
    }
    if (!button) return;
    button->setIcon((*m_parts.pictures)[static_cast<std::size_t>(image)]);
    button->setProperty("imageIndex", image);
}

void InformationPane::PauseReload() {
    m_parts.reload->setInterval(0);
    m_parts.reload->stop();
}

void InformationPane::ResumeReload() {
    m_parts.reload->setInterval(m_reloadInterval);
    m_parts.reload->start();
}

int InformationPane::Height() const { return m_parts.splitter->sizes().value(0); }

void InformationPane::SetHeight(int height) {
    QList<int> sizes = m_parts.splitter->sizes();
    int total = sizes.value(0) + sizes.value(1);
    m_parts.splitter->setSizes({height, std::max(1, total - height)});
}

void InformationPane::SplitterMoved() {
    if (Height() < kPaneHeight) {
        SetHeight(kPaneHeight - 1);
        m_parts.settle->start();
    }
}

void InformationPane::RestoreHeight() {
    m_parts.settle->stop();
    SetHeight(kPaneHeight);
}

void InformationPane::Expand() {
    const int panel = m_parts.lower->height();
    if (panel >= 50) SetHeight(Height() + panel - 30);
    else SetHeight(kPaneHeight);
}

}  // namespace korvane
