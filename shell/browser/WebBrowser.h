// The embedded web browser control: Qt WebEngine wrapped in the role the window relies on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWidget>

class QMenu;
class QWebEngineView;

namespace korvane {

// The commands whose state CommandStateChange reports.
namespace BrowserCommand {
constexpr int Forward = 1;
constexpr int Back = 2;
}  // namespace BrowserCommand

class WebBrowser : public QWidget {
    Q_OBJECT
public:
    // Must run before the QApplication is created: registers the scheme that serves documents
    // loaded from memory and sets what WebEngine needs inside a widgets program.
    static void InitializeBeforeApplication();

    // `scripts`: whether pages may run JavaScript (the preview runs none). A browser without
    // scripts is confined as the preview must be: a link to a scheme the engine does not know
    // (mailto:, a program's own scheme) is not handed to the desktop, so it starts no outside
    // program; its pages load nothing of this machine (no file, frame or picture of it, no
    // server on it) and it goes to no address but the program's own loads and the links the
    // user clicks (no meta refresh, no form).
    explicit WebBrowser(bool scripts, QWidget* parent = nullptr);
    ~WebBrowser() override;

    void Navigate(const QString& url);  // starts loading and returns at once
    void GoBack();                      // a step that is not possible does nothing
    void GoForward();
    void Refresh();

    // Shows `html` (text, not bytes), resolving its links against `base`: the control's own pages.
    void ShowHtml(const QString& html, const QUrl& base);

    // Replaces the document with `html` (any size), served as text/html without a charset so
    // that the page's own meta declaration chooses it.
    void LoadDocument(const QByteArray& html);

    // The control's own visibility (apart from the hosting widget's).
    void SetBrowserVisible(bool visible);
    bool BrowserVisible() const;

    QWebEngineView* View() const { return m_view; }

    // The right-click menu, in Japanese: Back, Forward and Reload (not in a browser without
    // scripts, whose page is the program's document), Copy and Select all, and on a link
    // (`link`) Copy link address; each item is enabled when it can act now. Nothing in it saves
    // the page or shows its source. The caller owns it; a right click on the page shows
    // it at the pointer with the link under the pointer.
    QMenu* CreateContextMenu(const QUrl& link = QUrl(), QWidget* parent = nullptr);

signals:
    void CommandStateChange(int command, bool enable);  // a BrowserCommand
    void DownloadBegin();
    void DownloadComplete();
    void Enter();  // keyboard focus entered the control
    void Exit();   // keyboard focus left it
    // A page from the network could not be loaded (no network, no such host, an error answer);
    // a load cut short by the next one is no failure.
    void LoadFailed(const QUrl& url);
    // The engine's process that renders the pages ended abnormally (crashed, killed, out of
    // memory); the view shows nothing until the next load.
    void RendererTerminated();

private:
    void ReportHistory();  // emits CommandStateChange for forward and back from the history

    QWebEngineView* m_view = nullptr;
    class Private;
    Private* d = nullptr;
};

}  // namespace korvane
