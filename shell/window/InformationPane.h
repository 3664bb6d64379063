// The information pane above the code view: the program's home page, its toolbar, its periodic
// reload (Timer1) and its height, which the splitter may not take from it (Timer2).
#pragma once

#include <QIcon>
#include <QString>
#include <string>
#include <vector>

class QSplitter;
class QTimer;
class QToolButton;
class QWidget;

namespace korvane {

class WebBrowser;

// How often the pane reloads its page (Timer1), in milliseconds: five minutes.
inline constexpr int kReloadInterval = 300000;

// The information pane's home page. The program holds this page itself and shows it at this
// address without asking the network (a reserved name that no network answers).
inline constexpr const char* kHomeAddress = "https://www.korvane.example/works/korvane/korvane000.htm";

class InformationPane {
public:
    // The window's components the pane works with; the window keeps them.
    struct Parts {
        WebBrowser* browser = nullptr;       // CppWebBrowser1
        QToolButton* back = nullptr;         // ToolButton1
        QToolButton* forward = nullptr;      // ToolButton2
        QTimer* reload = nullptr;            // Timer1
        QTimer* settle = nullptr;            // Timer2
        QSplitter* splitter = nullptr;       // Splitter1: the pane above, the code view below
        QWidget* lower = nullptr;            // Panel1: the code view and the preview
        const std::vector<QIcon>* pictures = nullptr;  // ImageList1
    };
    // `settingsPath` is named on the offline page.
    InformationPane(const Parts& parts, std::string settingsPath) : m_parts(parts), m_settingsPath(std::move(settingsPath)) {}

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
    // Help: the pane takes the room of the code view, or back to its height when it has it.
    void Expand();

private:
    int Height() const;
    void SetHeight(int height);

    Parts m_parts;
    std::string m_settingsPath;
    QString m_homeUrl;
    int m_reloadInterval = kReloadInterval;
};

}  // namespace korvane
