#include "shell/window/U_korvane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>
#include <cerrno>
#include <utility>

#include "core/text/Blanks.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"
#include "shell/app/Application.h"
#include "shell/browser/WebBrowser.h"
#include "shell/editor/CodeEditor.h"
#include "shell/format/U_property.h"
#include "shell/text/QtText.h"
#include "shell/window/BrowserCopies.h"
#include "shell/window/BusyScope.h"
#include "shell/window/ConversionRunner.h"
#include "shell/window/Document.h"
#include "shell/window/FontColorDialog.h"
#include "shell/window/InformationPane.h"
#include "shell/window/PreviewPane.h"
#include "shell/resources/Resources.h"
#include "shell/window/WindowPlacement.h"

namespace korvane {

TF_Main::TF_Main(std::unique_ptr<TF_Property> formatDialog, const SettingsPlace& settings, const QString& homeAddress,
                 QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_homeAddress(homeAddress), m_property(formatDialog.release()) {
    // The dialog is the window's child, as a dialog made over it would be, and goes with it.
    m_property->setParent(this, m_property->windowFlags());
    m_conversion = std::make_unique<ConversionRunner>();
    InstallFontSubstitutes();
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("korvane"));
    setWindowIcon(DesktopIcon());
    setFont(ProgramFont("ＭＳ Ｐゴシック"));
    BuildMenus();
    BuildLayout();
    BuildDialogs();
    m_document = std::make_unique<Document>(*Memo1, *this);
    m_preview = std::make_unique<PreviewPane>(PreviewPane::Parts{CppWebBrowser2, NoticeBar1});
    m_browserCopies = std::make_unique<BrowserCopies>();
    m_placement = new WindowPlacement(this);
    setAcceptDrops(true);
    for (QWidget* target : {Memo1->viewport(), static_cast<QWidget*>(m_info->Parts().CppWebBrowser1->View()),
                            static_cast<QWidget*>(CppWebBrowser2->View())})
        target->installEventFilter(this);
    connect(CppWebBrowser2, &WebBrowser::RendererTerminated, this, &TF_Main::CppWebBrowser2RendererTerminated);

    ApplySettings(ReadSettings(m_settings));
}

TF_Main::~TF_Main() {
    // Qt deletes the components after this body, the collaborators before them: what the
    // components signal while they go must not reach a collaborator.
    const InformationPane::Components& pane = m_info->Parts();
    for (QObject* source : std::initializer_list<QObject*>{Memo1, pane.CppWebBrowser1, CppWebBrowser2, pane.Splitter1, TabSet1,
                                                           pane.Timer1, pane.Timer2})
        source->disconnect(this);
}

void TF_Main::SetReloadInterval(int milliseconds) { m_info->SetReloadInterval(milliseconds); }
void TF_Main::SetPreviewBudget(std::size_t bytes) { m_preview->SetBudget(bytes); }

TF_Main::State TF_Main::Probe() const {
    return State{Mode, m_document->CodeSaved(), m_preview->Stale(), m_busy, m_closeBoxEnabled, m_info->HomeUrl(),
                 m_conversion->Table(), m_saved};
}

// ---------------------------------------------------------------------------------------------
// The busy state

namespace {

// The items of the menu bar, in their order.
std::vector<QAction*> TopItems(QMenu* file, QMenu* edit, QMenu* settings, QAction* help) {
    return {file->menuAction(), edit->menuAction(), settings->menuAction(), help};
}

}  // namespace

void TF_Main::EnterBusy() {
    m_busy = true;
    m_closeBoxEnabled = false;
    m_menuStates.clear();
    for (QAction* a : TopItems(Fail1, N2, S1, H1)) {
        m_menuStates.push_back(a->isEnabled());
        a->setEnabled(false);
    }
    m_info->Parts().ToolBar1->setEnabled(false);
    NoticeButton1->setEnabled(false);
}

void TF_Main::LeaveBusy() {
    const std::vector<QAction*> tops = TopItems(Fail1, N2, S1, H1);
    for (std::size_t i = 0; i < tops.size() && i < m_menuStates.size(); ++i) tops[i]->setEnabled(m_menuStates[i]);
    m_info->Parts().ToolBar1->setEnabled(true);
    NoticeButton1->setEnabled(true);
    m_closeBoxEnabled = true;
    repaint();
    m_busy = false;
}

void TF_Main::ApplySettings(const Settings& s) {
    // What the window then has is saved at exit.
    m_placement->Apply(s.Left, s.Top, s.Width, s.Height, s.InitMax);
    QFont f = Memo1->font();
    f.setFamily(ToQString(s.FontName));
    f.setPointSize(s.FontSize > 0 ? s.FontSize : kDefaultFontSize);
    f.setBold(s.FontStyle & 1);
    f.setItalic(s.FontStyle & 2);
    f.setUnderline(s.FontStyle & 4);
    f.setStrikeOut(s.FontStyle & 8);
    Memo1->setFont(f);
    CSV1->setChecked(s.DataForm);
    StatusPanels[0]->setText(CSV1->isChecked() ? QStringLiteral("CSV") : QStringLiteral("TAB"));
    Tab1->setChecked(!CSV1->isChecked());
    Mode = s.Unicode;
    StatusPanels[1]->setText(QString::fromLatin1(CharsetName(Mode)));
}

InputFormat TF_Main::CurrentInputFormat() const { return CSV1->isChecked() ? InputFormat::Csv : InputFormat::Tab; }

void TF_Main::ShowMessage(const std::string& sjis) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("korvane"), ToQString(sjis), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

void TF_Main::ShowError(const std::string& sjis) { ShowErrorBox(this, ToQString(sjis)); }

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

bool TF_Main::event(QEvent* e) {
    if ((e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) && !m_activated) {
        // Once, when the window is first shown or activated, whichever comes first: a window
        // manager that keeps new windows from taking the focus must not keep the start-up
        // work from running. Modal windows give the focus back without starting it again.
        m_activated = true;
        QTimer::singleShot(0, this, &TF_Main::FormActivate);
    }
    return QMainWindow::event(e);
}

void TF_Main::FormActivate() {
    m_info->ShowHome(m_homeAddress);
    CppWebBrowser2->Navigate(QStringLiteral("about:blank"));
    QApplication::processEvents();
    CommandLineFile = std::string(TrimBlanks(FromQString(m_argument)));
    if (CommandLineFile.empty()) return;
    QFileInfo info(m_argument.trimmed());
    if (!info.exists() || info.isDir()) return;
    StartUpConversion();
}

void TF_Main::N5Click() { close(); }

void TF_Main::closeEvent(QCloseEvent* e) {
    // While a conversion runs the window cannot be closed from its title bar or with Alt+F4.
    if (!m_closeBoxEnabled || !FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    FormDestroy();
}

void TF_Main::FormDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    Outcome written = WriteSettings(m_settings.file, CurrentSettings());
    if (!written.ok()) ShowError(Say(written));
}

Settings TF_Main::CurrentSettings() const {
    Settings s;
    s.Top = y();
    s.Left = x();
    // A Wayland compositor places the windows itself and tells no program where: the window
    // reads 0, 0 wherever it is. The place stored before is kept instead of being lost.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        s.Top = m_placement->StoredPlace().y();
        s.Left = m_placement->StoredPlace().x();
    }
    s.Width = width();
    s.Height = height();
    s.InitMax = isMaximized();
    QFont f = Memo1->font();
    s.FontName = FromQString(f.family());
    s.FontSize = f.pointSize() > 0 ? f.pointSize() : kDefaultFontSize;
    s.FontStyle = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    s.DataForm = CSV1->isChecked();
    s.Unicode = Mode;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

bool TF_Main::MenuChainEnabled(QAction* action) const {
    if (!action->isEnabled()) return false;
    QAction* tops[3] = {Fail1->menuAction(), N2->menuAction(), S1->menuAction()};
    QMenu* menus[3] = {Fail1, N2, S1};
    for (int i = 0; i < 3; ++i) {
        bool inside = menus[i]->actions().contains(action) || (i == 2 && N15->actions().contains(action));
        if (inside && !tops[i]->isEnabled()) return false;
    }
    return true;
}

bool TF_Main::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Shortcut) {
        // A shortcut does nothing while the top-level menu above its item is disabled.
        if (auto* a = qobject_cast<QAction*>(watched); a && !MenuChainEnabled(a)) return true;
    }
    if (watched == Memo1 && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        // The menu takes its editing keys before the editor, also while their items are disabled.
        auto* ke = static_cast<QKeyEvent*>(e);
        QKeySequence pressed(ke->keyCombination());
        for (QAction* a : {N9, N8, N14, N10, N11}) {
            if (a->shortcut() == pressed) {
                // Not overriding lets the shortcut reach the item; a key press that still
                // arrives belongs to a disabled item and does nothing.
                e->ignore();
                return true;
            }
        }
    }
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
        // Files dropped onto the editor or a browser are the window's: the editor would insert
        // their names, a browser would show the file.
        if (watched != this && HandleDrop(e)) return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Conversions

TF_Main::FileNameAnswer TF_Main::AnswerOpenDialog(FileNameAnswer answer) {
    return std::exchange(m_openAnswer, std::move(answer));
}

TF_Main::FileNameAnswer TF_Main::AnswerSaveDialog(FileNameAnswer answer) {
    return std::exchange(m_saveAnswer, std::move(answer));
}

QString TF_Main::AskOpenFileName() {
    if (m_openAnswer) return m_openAnswer();
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return {};
    return OpenDialog1->selectedFiles().first();
}

QString TF_Main::AskSaveFileName() {
    if (m_saveAnswer) return m_saveAnswer();
    // The dialog never proposes a name, not even the one of the last save.
    SaveDialog1->selectFile(QString());
    if (auto* name = SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return {};
    return SaveDialog1->selectedFiles().first();
}

void TF_Main::ConvertFile(const QString& path, const std::string& sourceFileName) {
    Outcome converted = m_conversion->ReadFile(path, sourceFileName, Mode, CurrentInputFormat());
    if (converted.ok()) {
        WriteHtmlDocument();
        LoadPreview();
    } else if (converted.HasMessage()) {
        ShowMessage(Say(converted));
    }
    QApplication::processEvents();
}

void TF_Main::N1Click() {
    if (!m_document->ConfirmDiscard()) return;
    OpenFile(AskOpenFileName());
}

void TF_Main::OpenFile(const QString& name) {
    if (!name.isEmpty() && m_property->ShowModal() != DialogResult::Cancel) {
        QApplication::processEvents();
        BusyScope busy(*this);
        setWindowTitle(QStringLiteral("korvane  -  ") + name);
        ConvertFile(name, FromQString(name));
    } else if (!name.isEmpty()) {
        QApplication::processEvents();
    }
    SwitchView(TabSet1->currentIndex());
}

void TF_Main::StartUpConversion() {
    setWindowTitle(QStringLiteral("korvane  -  ") + ToQString(CommandLineFile));
    QApplication::processEvents();
    int result = m_property->ShowModal();
    QApplication::processEvents();
    if (result != DialogResult::Cancel) {
        BusyScope busy(*this);
        ConvertFile(m_argument.trimmed(), CommandLineFile);
    }
    SwitchView(TabSet1->currentIndex());
}

void TF_Main::N13Click() {
    if (!m_document->ConfirmDiscard()) return;
    bool clipboardEmpty = false;
    {
        BusyScope busy(*this);
        m_conversion->ClearTable();
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        if (!clip || !clip->hasText()) {
            clipboardEmpty = true;
        } else {
            Outcome split = m_conversion->SplitText(FromQString(clip->text()), CurrentInputFormat());
            if (!split.ok()) {
                ShowMessage(Say(split));
            } else {
                busy.ReleaseCursor();
                int result = m_property->ShowModal();
                busy.RestoreCursor();
                QApplication::processEvents();
                if (result != DialogResult::Cancel) {
                    WriteHtmlDocument();
                    LoadPreview();
                    setWindowTitle(QStringLiteral("korvane  -  from Clip Board"));
                }
            }
        }
    }
    // The busy state has ended before the message shows.
    if (clipboardEmpty) {
        ShowMessage(Say(Message::NoClipboardText));
        return;
    }
    SwitchView(TabSet1->currentIndex());
}

void TF_Main::CSV1Click() {
    if (CSV1->isChecked()) {
        CSV1->setChecked(false);
        Tab1->setChecked(true);
        StatusPanels[0]->setText(QStringLiteral("TAB"));
    } else {
        CSV1->setChecked(true);
        Tab1->setChecked(false);
        StatusPanels[0]->setText(QStringLiteral("CSV"));
    }
}

void TF_Main::Tab1Click() {
    if (Tab1->isChecked()) {
        Tab1->setChecked(false);
        CSV1->setChecked(true);
        StatusPanels[0]->setText(QStringLiteral("CSV"));
    } else {
        Tab1->setChecked(true);
        CSV1->setChecked(false);
        StatusPanels[0]->setText(QStringLiteral("TAB"));
    }
}

// ---------------------------------------------------------------------------------------------
// Code view, preview, saving

void TF_Main::WriteHtmlDocument() {
    // The old page goes first, so that its memory is free while the new one is built.
    m_document->Clear();
    QApplication::processEvents();
    m_document->SetPage(m_conversion->BuildPage(m_property->Format()));
}

void TF_Main::LoadPreview() { m_preview->Load(m_document->Page()); }

void TF_Main::CppWebBrowser2RendererTerminated() { m_preview->ShowCrashNotice(m_document->Page()); }

void TF_Main::NoticeButton1Click() {
    // One click, one copy in one browser. The window runs the event loop while it is busy,
    // and a message box runs one: a click that arrives while the page is being rebuilt would
    // copy a page that is not there yet, and one that arrives while this one is at work is the
    // same request. The second click of a double click is the same request too.
    if (m_busy || m_openingWholePage) return;
    if (m_wholePageOpened.isValid() && m_wholePageOpened.elapsed() < QApplication::doubleClickInterval()) return;
    m_openingWholePage = true;
    const auto done = qScopeGuard([this] {
        m_openingWholePage = false;
        m_wholePageOpened.start();
    });
    // The page as it stands now, unsaved edits included, in a file of the user's own: the
    // browser is another program and reads a file, not the window's memory.
    std::string path;
    Outcome written = m_browserCopies->Write(m_document->Page(), path);
    if (!written.ok()) {
        ShowError(Say(written));
        return;
    }
    // xdg-open on a desktop without a portal; false when no program to open it is found.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str()))))
        ShowError(Say(Message::CannotStartBrowser));
}

void TF_Main::Memo1Change() {
    m_preview->MarkStale();
    m_document->Edited();
}

void TF_Main::TabSet1Change(int index) { SwitchView(index); }

void TF_Main::SwitchView(int index) {
    if (index == 0) {
        CppWebBrowser2->SetBrowserVisible(false);
        m_preview->SetShown(false);
        Memo1->show();
        CppWebBrowser2->setEnabled(false);
        Memo1->setEnabled(true);
        UpdateEditItems();
    } else if (index == 1) {
        CppWebBrowser2->SetBrowserVisible(true);
        m_preview->SetShown(true);
        Memo1->hide();
        CppWebBrowser2->setEnabled(true);
        Memo1->setEnabled(false);
        for (QAction* a : {N9, N8, N14, N10, N11, N3}) a->setEnabled(false);
        if (m_preview->Stale()) LoadPreview();
    }
}

void TF_Main::UpdateEditItems() {
    const bool t = !Memo1->IsEmpty();
    N9->setEnabled(t);
    N8->setEnabled(t);
    N14->setEnabled(true);
    N10->setEnabled(t);
    N11->setEnabled(t);
    N3->setEnabled(t);
}

Outcome TF_Main::SaveCode() {
    QString name = AskSaveFileName();
    if (name.isEmpty()) return Outcome::Cancel();
    QByteArray path = QFile::encodeName(name);
    const std::string file(path.constData(), static_cast<std::size_t>(path.size()));
    for (;;) {
        Outcome saved = m_document->Save(file);
        // The window never waits for another program that holds the file: the user says when
        // to try again, or gives the save up.
        if (saved.error == EBUSY) {
            if (m_document->AskRetry(Say(saved))) continue;
            return Outcome::Cancel();
        }
        if (!saved.ok()) ShowError(Say(saved));
        return saved;
    }
}

void TF_Main::N3Click() { m_saved = SaveCode(); }

bool TF_Main::FormCloseQuery() {
    switch (m_document->AskBeforeClose()) {
        case Document::CloseAnswer::Discard: return true;
        case Document::CloseAnswer::Stay: return false;
        case Document::CloseAnswer::Save: break;
    }
    Outcome saved = SaveCode();
    if (saved.ok()) return true;
    // A failed save has said why already; only a cancelled one is reported here.
    if (saved.failure == Failure::Cancelled) ShowMessage(Say(Message::CloseCancelled));
    return false;
}

// ---------------------------------------------------------------------------------------------
// The information pane

void TF_Main::ToolButton1Click() { m_info->Back(); }
void TF_Main::ToolButton2Click() { m_info->Forward(); }
void TF_Main::ToolButton3Click() { m_info->Reload(); }
void TF_Main::ToolButton4Click() { m_info->Home(); }
void TF_Main::Timer1Timer() { m_info->Reload(); }
void TF_Main::CppWebBrowser1DownloadBegin() { m_info->PauseReload(); }
void TF_Main::CppWebBrowser1DownloadComplete() { m_info->ResumeReload(); }
void TF_Main::CppWebBrowser1Enter() { m_info->PauseReload(); }
void TF_Main::CppWebBrowser1Exit() { m_info->ResumeReload(); }
void TF_Main::CppWebBrowser1LoadFailed() { m_info->ShowOfflinePage(); }
void TF_Main::CppWebBrowser1CommandStateChange(int command, bool enable) { m_info->CommandStateChanged(command, enable); }
void TF_Main::Splitter1Moved() { m_info->SplitterMoved(); }
void TF_Main::Timer2Timer() { m_info->RestoreHeight(); }
void TF_Main::H1Click() { m_info->Expand(Panel1->height()); }

// ---------------------------------------------------------------------------------------------
// Editing commands

void TF_Main::N10Click() {
    Memo1->setFocus();
    Memo1->selectAll(true);
}

void TF_Main::N8Click() { Memo1->copy(); }

void TF_Main::N9Click() {
    Memo1->cut();
    UpdateEditItems();
    if (Memo1->IsEmpty()) setWindowTitle(QStringLiteral("korvane"));
}

void TF_Main::N11Click() {
    Memo1->removeSelectedText();
    UpdateEditItems();
    if (Memo1->IsEmpty()) setWindowTitle(QStringLiteral("korvane"));
}

void TF_Main::N14Click() {
    // An empty clipboard has no data at all under X11, and the editor must not be handed that.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (clip && clip->hasText()) Memo1->paste();
    UpdateEditItems();
}

void TF_Main::F1Click() {
    QFont preset = FontDialog1->CurrentFont();
    QFont current = Memo1->font();
    preset.setFamily(current.family());
    preset.setPointSize(current.pointSize() > 0 ? current.pointSize() : kDefaultFontSize);
    preset.setBold(current.bold());
    preset.setItalic(current.italic());
    preset.setUnderline(current.underline());
    preset.setStrikeOut(current.strikeOut());
    FontDialog1->SetCurrentFont(preset);
    if (FontDialog1->exec() != QDialog::Accepted) return;
    Memo1->setFont(FontDialog1->CurrentFont());
    Memo1->SetTextColour(FontDialog1->Color());
}

}  // namespace korvane
