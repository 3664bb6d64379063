// The main window: the program's commands, the code view and preview, the information pane.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Charset.h"
#include "core/base/Limits.h"
#include "core/base/Outcome.h"
#include "core/intake/CellTable.h"
#include "core/settings/Settings.h"
#include "shell/window/BusyScope.h"
#include "shell/window/InformationPane.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMimeData;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabBar;

namespace korvane {

class BrowserCopies;
class CodeEditor;
class ConversionRunner;
class Document;
class FontColorDialog;
class PreviewPane;
class TF_Property;
class WebBrowser;
class WindowPlacement;

// The main window: the handlers of the program's commands, each handing its work to the
// collaborator that owns the state: the conversion runner (the cell table), the
// document (the page, saved or not), the preview pane, the information pane.
class TF_Main : public QMainWindow, public BusyWindow {
    Q_OBJECT
public:
    // Takes `formatDialog`, which the conversions show over the window; reads the settings file
    // of `settings` and applies it; the information pane shows `homeAddress` once the window is
    // first shown.
    explicit TF_Main(std::unique_ptr<TF_Property> formatDialog, const SettingsPlace& settings = SettingsPlaceOfThisRun(),
                     const QString& homeAddress = QString::fromLatin1(kHomeAddress), QWidget* parent = nullptr);
    ~TF_Main() override;
    // The first command-line argument, as given; FormActivate trims it.
    void SetCommandLineArgument(const QString& argument) { m_argument = argument; }

    // --- seams ---
    // An answer given in place of a modal file picker (OpenDialog1 or SaveDialog1): while one is
    // set it is asked instead of the dialog; an empty one gives the dialog back. Each returns the
    // answer it replaces.
    using FileNameAnswer = std::function<QString()>;
    FileNameAnswer AnswerOpenDialog(FileNameAnswer answer);
    FileNameAnswer AnswerSaveDialog(FileNameAnswer answer);
    // Timer1's interval when it is (re)started, in milliseconds (five minutes).
    void SetReloadInterval(int milliseconds);
    // The most memory the preview may need for a page (as estimated); a larger one shows the notice.
    void SetPreviewBudget(std::size_t bytes);

    // What the window holds and shows, read at once (the tests' view of it; the components are
    // found by their objectName).
    struct State {
        Charset mode;             // the character-set mode in force
        bool codeSaved;           // the code view's page is saved and unchanged since
        bool previewStale;        // the preview shows an older page than the code view
        bool busy;                // a conversion is at work
        bool closeBoxEnabled;     // the title bar's close box would close the window
        QString homeUrl;          // the information pane's home page, once the window was shown
        const CellTable& table;   // the cells of the last conversion
        Outcome saved;            // what the last File > Save gave: ok, Cancelled or the failure shown
    };
    State Probe() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // --- handlers, in menu order ---
    void N1Click();   // File > Open
    void N3Click();   // File > Save
    void N13Click();  // File > Import
    void N5Click();   // File > Exit
    void N9Click();   // Edit > Cut
    void N8Click();   // Edit > Copy
    void N14Click();  // Edit > Paste
    void N10Click();  // Edit > Select all
    void N11Click();  // Edit > Delete
    void CSV1Click(); // Settings > Input format > CSV
    void Tab1Click(); // Settings > Input format > Tab
    void F1Click();   // Settings > Font
    void H1Click();   // Help

    void ToolButton1Click();  // information pane: back
    void ToolButton2Click();  // forward
    void ToolButton3Click();  // reload
    void ToolButton4Click();  // home
    void Timer1Timer();       // the pane's periodic reload
    void Timer2Timer();       // puts the pane back to its height after a drag below it
    void Splitter1Moved();
    void CppWebBrowser1CommandStateChange(int command, bool enable);
    void CppWebBrowser1DownloadBegin();
    void CppWebBrowser1DownloadComplete();
    void CppWebBrowser1Enter();
    void CppWebBrowser1Exit();
    void CppWebBrowser1LoadFailed();  // the home page cannot be shown: the program's own page instead
    void CppWebBrowser2RendererTerminated();  // the preview's renderer ended: the notice instead
    // The notice's bar: the whole page, as Save would write it, in the desktop's browser.
    void NoticeButton1Click();
    void TabSet1Change(int index);
    void Memo1Change();
    void FormActivate();
    void FormDestroy();

private:
    // --- operations ---
    void SwitchView(int index);
    void LoadPreview();
    void UpdateEditItems();
    // Replaces the editor's text with the page of the cell table. Invokable by its name, as the
    // tests write a page again without loading the preview.
    Q_INVOKABLE void WriteHtmlDocument();
    // Asks for a name and saves the code: ok, Cancelled (no name chosen) or Write (shown).
    Outcome SaveCode();
    bool FormCloseQuery();

    InputFormat CurrentInputFormat() const;

    // A message in a plain box (caption "korvane", one OK button).
    void ShowMessage(const std::string& sjis);
    // The same in the error box.
    void ShowError(const std::string& sjis);

    // BusyWindow: the close box refuses, the top-level menus and the information pane's toolbar
    // are disabled; leaving gives the menus back their states.
    void EnterBusy() override;
    void LeaveBusy() override;

    // Built in MainWindowLayout.cpp.
    void BuildMenus();
    void BuildLayout();
    void BuildDialogs();

    void ApplySettings(const Settings& s);
    Settings CurrentSettings() const;
    void StartUpConversion();
    void OpenFile(const QString& name);     // Open after its file dialog: format dialog, conversion
    // Built in FileDrop.cpp: a file dropped onto the window is opened as Open opens it.
    static QString DroppedFile(const QMimeData* data);
    bool HandleDrop(QEvent* event);  // true when `event` was a drag or drop of files, now handled
    void OpenDroppedFile(const QString& path);
    // Reads `path`, splits it (a split message headed by `sourceFileName`), writes and previews.
    void ConvertFile(const QString& path, const std::string& sourceFileName);
    bool MenuChainEnabled(QAction* action) const;
    // The file picker's answer: the name chosen, or empty when it was cancelled.
    QString AskOpenFileName();
    QString AskSaveFileName();

    // Shared state.
    std::string CommandLineFile;
    Charset Mode = Charset::Ansi;

    SettingsPlace m_settings;
    QString m_homeAddress;
    QString m_argument;
    TF_Property* m_property;  // a child of the window
    std::unique_ptr<ConversionRunner> m_conversion;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<PreviewPane> m_preview;
    std::unique_ptr<InformationPane> m_info;
    std::unique_ptr<BrowserCopies> m_browserCopies;  // the pages handed to the desktop's browser
    WindowPlacement* m_placement = nullptr;  // a child: the stored place, the frame on the screen
    FileNameAnswer m_openAnswer;  // set in place of OpenDialog1
    FileNameAnswer m_saveAnswer;  // set in place of SaveDialog1
    bool m_activated = false;
    bool m_busy = false;
    Outcome m_saved = Outcome::Cancel();  // what the last File > Save gave
    bool m_closeBoxEnabled = true;
    bool m_destroyed = false;
    bool m_openingWholePage = false;  // NoticeButton1Click is at work
    QElapsedTimer m_wholePageOpened;  // since NoticeButton1Click last ended
    std::vector<bool> m_menuStates;  // the top-level items' states before the busy state

    // Components, named as the window names them (and so as their objectName); the information
    // pane holds its own.
    QMenu* Fail1 = nullptr;
    QMenu* N2 = nullptr;
    QMenu* S1 = nullptr;
    QMenu* N15 = nullptr;
    QAction* N1 = nullptr;
    QAction* N3 = nullptr;
    QAction* N13 = nullptr;
    QAction* N5 = nullptr;
    QAction* N9 = nullptr;
    QAction* N8 = nullptr;
    QAction* N14 = nullptr;
    QAction* N10 = nullptr;
    QAction* N11 = nullptr;
    QAction* CSV1 = nullptr;
    QAction* Tab1 = nullptr;
    QAction* F1 = nullptr;
    QAction* H1 = nullptr;
    QTabBar* TabSet1 = nullptr;
    QWidget* Panel1 = nullptr;
    QFrame* NoticeBar1 = nullptr;
    QLabel* NoticeLabel1 = nullptr;
    QPushButton* NoticeButton1 = nullptr;
    WebBrowser* CppWebBrowser2 = nullptr;
    CodeEditor* Memo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    FontColorDialog* FontDialog1 = nullptr;
};

}  // namespace korvane
