// The information pane above the code view: the program's home page, its toolbar, its periodic
// reload (Timer1) and its height, which the splitter may not take from it (Timer2).
#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace korvane {

class WebBrowser;

// How often the pane reloads its page (Timer1), in milliseconds: five minutes.
inline constexpr int kReloadInterval = 300000;

// The pane's height: the window starts with it and never lets it shrink below.
inline constexpr int kPaneHeight = 90;

// The information pane's home page. The program holds this page itself and shows it at this
// address without asking the network (a reserved name that no network answers).
inline constexpr const char* kHomeAddress = "https://www.korvane.example/works/korvane/korvane000.htm";

class InformationPane {
public:
    // The pane's components, named as the window names them (and so as their objectName). The
    // window connects its handlers to them; the parent given to the pane owns them.
    struct Components {
        QToolBar* ToolBar1 = nullptr;
        QToolButton* ToolButton1 = nullptr;  // back
        QToolButton* ToolButton2 = nullptr;  // forward
        QToolButton* ToolButton3 = nullptr;  // reload
        QToolButton* ToolButton4 = nullptr;  // home
        QSplitter* Splitter1 = nullptr;      // the pane above, what the window places below
        WebBrowser* CppWebBrowser1 = nullptr;
        QTimer* Timer1 = nullptr;            // the periodic reload, running from the start
        QTimer* Timer2 = nullptr;            // puts the height back after a drag below it
    };
    // Makes the toolbar and the splitter, the browser at its top, as children of `parent`, in
    // this order (the order of the window's focus chain). `settingsPath` is named on the
    // offline page.
    InformationPane(QWidget* parent, std::string settingsPath);

    const Components& Parts() const { return m_parts; }
    // Places `below` under the pane in the splitter, where it takes every height the pane does
    // not; the pane starts kPaneHeight high.
    void PlaceBelow(QWidget* below);

    // Shows `address` and keeps it as the home page. At kHomeAddress the pane shows the page
    // the program holds, with no request to the network; any other address is loaded.
    void ShowHome(const QString& address);
    const QString& HomeUrl() const { return m_homeUrl; }
    void Back();
    void Forward();
    void Reload();
    void Home();
    // The program's own page headed by a notice, for when a page cannot be loaded.
    void ShowOfflinePage();
    // The browser says whether Back or Forward can go: the buttons' pictures follow.
    void CommandStateChanged(int command, bool enable);

    // The periodic reload stops while the browser loads or the mouse is over it, and starts
    // again, with the interval in force, after.
    void PauseReload();
    void ResumeReload();
    void SetReloadInterval(int milliseconds) { m_reloadInterval = milliseconds; }

    // A drag of the splitter below the pane's height: it goes back after a moment.
    void SplitterMoved();
    void RestoreHeight();
    // Help: the pane takes the room of the code view's panel, `panelHeight` high now, or goes
    // back to its height when the panel has none to give.
    void Expand(int panelHeight);

private:
    int Height() const;
    void SetHeight(int height);

    Components m_parts;
    std::vector<QIcon> ImageList1;  // the toolbar's pictures, in pairs of coloured and greyed
    std::string m_settingsPath;
    QString m_homeUrl;
    int m_reloadInterval = kReloadInterval;
};

}  // namespace korvane
