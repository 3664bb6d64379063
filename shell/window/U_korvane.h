// The main window: menus, information pane, code view and preview, and the conversion commands.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/Settings.h"
#include "core/intake/CellTable.h"
#include "core/intake/FieldSplitter.h"
#include "core/intake/SourceReader.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace korvane {

class FontColorDialog;
class TF_Property;
class WebBrowser;

class TF_Main : public QMainWindow {
    Q_OBJECT
public:
    // Where the information pane's home page lives; tests point it at a local server.
    static QString HomeAddress;

    // Reads the settings file at `settingsPath` (by default beside the executable) and applies
    // it. `property` is the format dialog the conversions show.
    explicit TF_Main(const std::string& settingsPath = SettingsFilePath(), QWidget* parent = nullptr);
    ~TF_Main() override;

    void SetPropertyDialog(TF_Property* property) { m_property = property; }
    // The first command-line argument, as given; FormActivate trims it.
    void SetCommandLineArgument(const QString& argument) { m_argument = argument; }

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
    void Timer1Timer();
    void Timer2Timer();
    void Splitter1Moved();
    void CppWebBrowser1CommandStateChange(int command, bool enable);
    void CppWebBrowser1DownloadBegin();
    void CppWebBrowser1DownloadComplete();
    void CppWebBrowser1Enter();
    void CppWebBrowser1Exit();
    void TabSet1Change(int index);
    void Memo1Change();
    void FormActivate();
    void FormDestroy();

    // --- operations ---
    void SwitchView(int index);
    void LoadPreview();
    void UpdateEditItems();
    void WriteHtmlDocument();
    bool SaveCode();
    bool ConfirmDiscardCode();
    bool FormCloseQuery();
    void EnableCloseBox(bool enable);
    bool CloseBoxEnabled() const { return m_closeBoxEnabled; }
    // The busy state of a conversion: close box, top-level menus and toolbar off, hourglass.
    void EnterBusy();
    void LeaveBusy();

    // The code editor's text as the program holds it: Shift_JIS bytes with CR LF line breaks.
    std::string MemoText() const;
    void SetMemoText(const std::string& sjis);

    // Shared state.
    CellTable Table;
    SourceText SourceTextData;
    std::string SourceFileName;
    std::string CommandLineFile;
    QString HomeUrl;
    Charset Mode = Charset::Ansi;
    bool PreviewStale = false;
    bool CodeSaved = false;
    int PendingReloadInterval = 300000;  // Timer1's interval when (re)started

    InputFormat CurrentInputFormat() const;
    bool Busy() const { return m_busy; }
    QString PanelText(int panel) const;
    int ImageIndex(int button) const;  // the picture ToolButton1..4 shows

    // A message in a plain box (caption "korvane", one OK button).
    void ShowMessage(const std::string& sjis);
    // The same in the error box.
    void ShowError(const std::string& sjis);

    // Seams for the modal file pickers; by default the real dialogs OpenDialog1 and SaveDialog1.
    std::function<QString()> AskOpenFileName;
    std::function<QString()> AskSaveFileName;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildLayout();
    void BuildImages();
    void ApplySettings(const Settings& s);
    void RestoreMenus();
    void StartUpConversion();
    void ConvertFile();  // clear, read, split, write, preview, release
    void SetPaneHeight(int height);
    int PaneHeight() const;
    bool MenuChainEnabled(QAction* action) const;
    void StopTimer1();
    void RestartTimer1();
    bool EditorHoldsText() const;
    bool HasUnsavedCode() const;
    QString RunOpenDialog();
    QString RunSaveDialog();

    std::string m_settingsPath;
    QString m_argument;
    TF_Property* m_property = nullptr;
    bool m_activated = false;
    bool m_busy = false;
    bool m_closeBoxEnabled = true;
    bool m_destroyed = false;
    bool m_lastSaveFailed = false;
    QString m_sourcePathNative;  // the input file as the file system names it
    std::vector<bool> m_savedMenuStates;

public:
    // Components, named as the window names them.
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
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    WebBrowser* CppWebBrowser1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTabBar* TabSet1 = nullptr;
    QWidget* Panel1 = nullptr;
    WebBrowser* CppWebBrowser2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    FontColorDialog* FontDialog1 = nullptr;
    std::vector<QIcon> ImageList1;
};

}  // namespace korvane
