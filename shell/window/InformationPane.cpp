/*
 * Builds a toolbar, a browser at the top of a vertical splitter, and two timers. PlaceBelow adds
 * the splitter's second widget, which the height methods count on. Navigation goes to the browser,
 * and changes in its commands come back as button pictures. Timer1 runs from the start and can be
 * paused; Timer2 runs only after the pane was made too small.
 */
#include "shell/window/InformationPane.h"

#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "shell/browser/WebBrowser.h"
#include "shell/resources/Resources.h"
#include "shell/text/QtText.h"
#include "shell/window/Pictures.h"

namespace korvane {

InformationPane::InformationPane(QWidget* parent, std::string settingsPath)
    : ImageList1(ToolbarPictures()), m_settingsPath(std::move(settingsPath)) {
    QToolBar* bar = m_parts.ToolBar1 = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setFixedHeight(25);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContentsMargins(0, 0, 0, 0);
    auto button = [this, bar](const char* name, const char* hint, int image) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(Ui(hint));
        b->setFixedSize(23, 24);
        b->setAutoRaise(true);
        b->setIcon(ImageList1[static_cast<std::size_t>(image)]);
        b->setProperty("imageIndex", image);
        bar->addWidget(b);
        return b;
    };
    m_parts.ToolButton1 = button("ToolButton1", "戻る", 0);
    m_parts.ToolButton2 = button("ToolButton2", "進む", 2);
    m_parts.ToolButton3 = button("ToolButton3", "再読込", 4);
    m_parts.ToolButton4 = button("ToolButton4", "ホーム", 6);
    auto* separator = new QWidget(bar);
    separator->setObjectName(QStringLiteral("ToolButton5"));
    separator->setFixedWidth(9);
    bar->addWidget(separator);

    QSplitter* splitter = m_parts.Splitter1 = new QSplitter(Qt::Vertical, parent);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(4);
    // Neither part can be dragged shut, but with the browser's minimum of 1 the upper one can
    // still shrink below kPaneHeight, which SplitterMoved handles.
    splitter->setChildrenCollapsible(false);
    splitter->setOpaqueResize(true);
    m_parts.CppWebBrowser1 = new WebBrowser(true, splitter);
    m_parts.CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    m_parts.CppWebBrowser1->setMinimumHeight(1);
    splitter->addWidget(m_parts.CppWebBrowser1);

    m_parts.Timer1 = new QTimer(parent);
    m_parts.Timer1->setObjectName(QStringLiteral("Timer1"));
    m_parts.Timer1->setInterval(kReloadInterval);
    m_parts.Timer1->start();
    m_parts.Timer2 = new QTimer(parent);
    m_parts.Timer2->setObjectName(QStringLiteral("Timer2"));
    // Not started here: SplitterMoved starts it, and as it repeats, RestoreHeight has to stop it.
    m_parts.Timer2->setInterval(50);
}

void InformationPane::PlaceBelow(QWidget* below) {
    m_parts.Splitter1->addWidget(below);
    // Index 0 is the browser from the constructor, 1 the new widget: when the window grows, the
    // new widget takes the extra height.
    m_parts.Splitter1->setStretchFactor(0, 0);
    m_parts.Splitter1->setStretchFactor(1, 1);
    m_parts.Splitter1->setSizes({kPaneHeight, 1000});
}

void InformationPane::ShowHome(const QString& address) {
    m_homeUrl = address;
    Home();
}

void InformationPane::Back() { m_parts.CppWebBrowser1->GoBack(); }
void InformationPane::Forward() { m_parts.CppWebBrowser1->GoForward(); }
void InformationPane::Reload() { m_parts.CppWebBrowser1->Refresh(); }
void InformationPane::Home() {
    // The home page comes with the program: a desktop program does not call home at each start,
    // and the page is there without a network. It is shown at its own address, so that its
    // place in the history, a reload and its links work as a fetched page's would.
    if (m_homeUrl == QLatin1String(kHomeAddress))
        m_parts.CppWebBrowser1->ShowHtml(HomePage(QString::fromStdString(m_settingsPath)), QUrl(m_homeUrl));
    else
        m_parts.CppWebBrowser1->Navigate(m_homeUrl);
}

void InformationPane::ShowOfflinePage() {
    // Offline, or the site does not answer: the pane explains the program itself. Home goes back
    // to the home page.
    m_parts.CppWebBrowser1->ShowHtml(OfflinePage(QString::fromStdString(m_settingsPath)), QUrl(QStringLiteral("qrc:/korvane/")));
}

void InformationPane::CommandStateChanged(int command, bool enable) {
    QToolButton* button = nullptr;
    int image = 0;
    if (command == BrowserCommand::Forward) {
        button = m_parts.ToolButton2;
        image = enable ? 2 : 3;
    } else if (command == BrowserCommand::Back) {
        button = m_parts.ToolButton1;
        image = enable ? 0 : 1;
    }
    // Other commands change no button. Back with enable false gives picture 1; the button itself
    // is not disabled.
    if (!button) return;
    button->setIcon(ImageList1[static_cast<std::size_t>(image)]);
    button->setProperty("imageIndex", image);
}

void InformationPane::PauseReload() {
    m_parts.Timer1->setInterval(0);
    m_parts.Timer1->stop();
}

void InformationPane::ResumeReload() {
    // PauseReload left the interval at 0, with which a started timer fires at each pass of the
    // event loop, so it is set before the start.
    m_parts.Timer1->setInterval(m_reloadInterval);
    m_parts.Timer1->start();
}

int InformationPane::Height() const { return m_parts.Splitter1->sizes().value(0); }

void InformationPane::SetHeight(int height) {
    QList<int> sizes = m_parts.Splitter1->sizes();
    int total = sizes.value(0) + sizes.value(1);
    // The two heights keep their sum: 100 and 500 with a height of 150 become 150 and 450. A
    // height at or above the sum asks for 1 for the lower widget, not zero or less.
    m_parts.Splitter1->setSizes({height, std::max(1, total - height)});
}

void InformationPane::SplitterMoved() {
    if (Height() < kPaneHeight) {
        // One below the minimum, so RestoreHeight has a single pixel to give back. A further move
        // below it starts the 50 ms wait anew.
        SetHeight(kPaneHeight - 1);
        m_parts.Timer2->start();
    }
}

void InformationPane::RestoreHeight() {
    m_parts.Timer2->stop();
    SetHeight(kPaneHeight);
}

void InformationPane::Expand(int panelHeight) {
    // From 50 up the pane grows by the panel's height less 30, so 80 adds 50 to its present
    // height; below 50 it returns to kPaneHeight.
    if (panelHeight >= 50) SetHeight(Height() + panelHeight - 30);
    else SetHeight(kPaneHeight);
}

}  // namespace korvane
