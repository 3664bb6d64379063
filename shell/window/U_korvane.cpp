#include "shell/window/U_korvane.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/app/Application.h"
#include "shell/window/FontColorDialog.h"
#include "shell/text/QtText.h"
#include "shell/browser/WebBrowser.h"
#include "shell/format/U_property.h"
#include "core/io/AtomicFile.h"
#include "core/page/HtmlWriter.h"
#include "core/text/Cp932.h"

namespace korvane {

QString TF_Main::HomeAddress = QStringLiteral("https://www.korvane.example/works/korvane/korvane000.htm");

namespace {

constexpr int kPaneHeight = 90;
constexpr int kReloadInterval = 300000;

// "HTMLファイル（*.html）|*.html|..." -> Qt's "description (pattern);;..." form. "*.*" means every
// file here, as it does on the platform the filters come from.
QStringList NameFilters(const QString& pairs) {
    QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
        filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return filters;
}

// Bytes of 0x20 or less at both ends are blanks and control characters.
std::string TrimBlanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

QIcon Picture(int kind, bool grey) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = grey ? QColor(0xA0, 0xA0, 0xA0) : (kind == 2 ? QColor(0x1E, 0x8C, 0x3A) : QColor(0x1F, 0x5F, 0xBF));
    p.setPen(QPen(ink.darker(130), 1));
    p.setBrush(ink);
    QPainterPath path;
    switch (kind) {
        case 0:  // back
            path.moveTo(2, 8); path.lineTo(8, 2); path.lineTo(8, 5); path.lineTo(14, 5);
            path.lineTo(14, 11); path.lineTo(8, 11); path.lineTo(8, 14); path.closeSubpath();
            break;
        case 1:  // forward
            path.moveTo(14, 8); path.lineTo(8, 2); path.lineTo(8, 5); path.lineTo(2, 5);
            path.lineTo(2, 11); path.lineTo(8, 11); path.lineTo(8, 14); path.closeSubpath();
            break;
        case 2: {  // reload
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 2));
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
            p.setPen(QPen(ink.darker(130), 1));
            p.setBrush(ink);
            path.moveTo(9, 1); path.lineTo(14, 4); path.lineTo(9, 7); path.closeSubpath();
            break;
        }
        default:  // home
            path.moveTo(8, 1); path.lineTo(15, 8); path.lineTo(13, 8); path.lineTo(13, 15);
            path.lineTo(9.5, 15); path.lineTo(9.5, 10); path.lineTo(6.5, 10); path.lineTo(6.5, 15);
            path.lineTo(3, 15); path.lineTo(3, 8); path.lineTo(1, 8); path.closeSubpath();
            break;
    }
    p.drawPath(path);
    return QIcon(pm);
}

QIcon WindowIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0xF6, 0xF6, 0xF6));
    p.drawRect(2, 4, 27, 24);
    p.fillRect(3, 5, 26, 6, QColor(0x1F, 0x5F, 0xBF));
    for (int y = 11; y < 28; y += 6) p.drawLine(2, y, 29, y);
    for (int x = 11; x < 29; x += 9) p.drawLine(x, 4, x, 28);
    return QIcon(pm);
}

}  // namespace

TF_Main::TF_Main(const std::string& settingsPath, QWidget* parent) : QMainWindow(parent), m_settingsPath(settingsPath) {
    InstallFontSubstitutes();
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("korvane"));
    setWindowIcon(WindowIcon());
    QFont font(Ui("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    BuildImages();
    BuildMenus();
    BuildLayout();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kReloadInterval);
    connect(Timer1, &QTimer::timeout, this, &TF_Main::Timer1Timer);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(50);
    connect(Timer2, &QTimer::timeout, this, &TF_Main::Timer2Timer);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("html"));
    SaveDialog1->setNameFilters(NameFilters(Ui("HTMLファイル（*.html）|*.html|全てのファイル（*.*）|*.*")));
    FontDialog1 = new FontColorDialog(this);
    QFont dialogFont(Ui("ＭＳ ゴシック"));
    dialogFont.setPixelSize(12);
    FontDialog1->SetCurrentFont(dialogFont);
    FontDialog1->SetColor(palette().color(QPalette::WindowText));
    AskOpenFileName = [this] { return RunOpenDialog(); };
    AskSaveFileName = [this] { return RunSaveDialog(); };

    SourceFileName.clear();
    ApplySettings(ReadSettings(m_settingsPath));
    PreviewStale = false;
    CodeSaved = false;
}

TF_Main::~TF_Main() = default;

void TF_Main::BuildImages() {
    for (int kind = 0; kind < 4; ++kind) {
        ImageList1.push_back(Picture(kind, false));
        ImageList1.push_back(Picture(kind, true));
    }
}

void TF_Main::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu* menu, const char* name, const char* caption, const QKeySequence& key, bool enabled) {
        auto* a = new QAction(Ui(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setEnabled(enabled);
        a->installEventFilter(this);
        menu->addAction(a);
        return a;
    };
    Fail1 = bar->addMenu(Ui("ファイル(&F)"));
    Fail1->setObjectName(QStringLiteral("Fail1"));
    N1 = item(Fail1, "N1", "開く(&O)", QKeySequence(Qt::CTRL | Qt::Key_O), true);
    N3 = item(Fail1, "N3", "保存(&S)", QKeySequence(Qt::CTRL | Qt::Key_S), false);
    Fail1->addSeparator()->setObjectName(QStringLiteral("N12"));
    N13 = item(Fail1, "N13", "インポート(&I)", QKeySequence(Qt::CTRL | Qt::Key_I), true);
    Fail1->addSeparator()->setObjectName(QStringLiteral("N4"));
    N5 = item(Fail1, "N5", "終了(&X)", QKeySequence(), true);

    N2 = bar->addMenu(Ui("編集(&E)"));
    N2->setObjectName(QStringLiteral("N2"));
    N9 = item(N2, "N9", "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X), false);
    N8 = item(N2, "N8", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), false);
    N14 = item(N2, "N14", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V), true);
    N10 = item(N2, "N10", "全て選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), false);
    N11 = item(N2, "N11", "削除(&L)", QKeySequence(Qt::Key_Delete), false);

    S1 = bar->addMenu(Ui("設定(&S)"));
    S1->setObjectName(QStringLiteral("S1"));
    N15 = S1->addMenu(Ui("入力形式(&D)"));
    N15->setObjectName(QStringLiteral("N15"));
    CSV1 = item(N15, "CSV1", "CSV形式", QKeySequence(), true);
    Tab1 = item(N15, "Tab1", "Tab区切り", QKeySequence(), true);
    CSV1->setCheckable(true);
    Tab1->setCheckable(true);
    CSV1->setChecked(true);
    S1->addSeparator()->setObjectName(QStringLiteral("N16"));
    F1 = item(S1, "F1", "フォント(&F)", QKeySequence(), true);

    // Help is a top-level item of its own: choosing it on the menu bar runs it.
    H1 = new QAction(Ui("ヘルプ(&H)"), this);
    H1->setObjectName(QStringLiteral("H1"));
    H1->setShortcut(QKeySequence(Qt::Key_F1));
    bar->addAction(H1);
    addAction(H1);

    connect(N1, &QAction::triggered, this, &TF_Main::N1Click);
    connect(N3, &QAction::triggered, this, &TF_Main::N3Click);
    connect(N13, &QAction::triggered, this, &TF_Main::N13Click);
    connect(N5, &QAction::triggered, this, &TF_Main::N5Click);
    connect(N9, &QAction::triggered, this, &TF_Main::N9Click);
    connect(N8, &QAction::triggered, this, &TF_Main::N8Click);
    connect(N14, &QAction::triggered, this, &TF_Main::N14Click);
    connect(N10, &QAction::triggered, this, &TF_Main::N10Click);
    connect(N11, &QAction::triggered, this, &TF_Main::N11Click);
    // Clicking a checkable item toggles it before the handler runs; the handler sets both marks.
    connect(CSV1, &QAction::triggered, this, [this] {
        CSV1->setChecked(!CSV1->isChecked());
        CSV1Click();
    });
    connect(Tab1, &QAction::triggered, this, [this] {
        Tab1->setChecked(!Tab1->isChecked());
        Tab1Click();
    });
    connect(F1, &QAction::triggered, this, &TF_Main::F1Click);
    connect(H1, &QAction::triggered, this, &TF_Main::H1Click);
}

void TF_Main::BuildLayout() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Client"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ToolBar1 = new QToolBar(central);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(25);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    auto button = [this](const char* name, const char* hint, int image) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(Ui(hint));
        b->setFixedSize(23, 24);
        b->setAutoRaise(true);
        b->setIcon(ImageList1[static_cast<std::size_t>(image)]);
        b->setProperty("imageIndex", image);
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1 = button("ToolButton1", "戻る", 0);
    ToolButton2 = button("ToolButton2", "進む", 2);
    ToolButton3 = button("ToolButton3", "再読込", 4);
    ToolButton4 = button("ToolButton4", "ホーム", 6);
    auto* separator = new QWidget(ToolBar1);
    separator->setObjectName(QStringLiteral("ToolButton5"));
    separator->setFixedWidth(9);
    ToolBar1->addWidget(separator);
    connect(ToolButton1, &QToolButton::clicked, this, &TF_Main::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TF_Main::ToolButton2Click);
    connect(ToolButton3, &QToolButton::clicked, this, &TF_Main::ToolButton3Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TF_Main::ToolButton4Click);
    column->addWidget(ToolBar1);

    Splitter1 = new QSplitter(Qt::Vertical, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setOpaqueResize(true);

    CppWebBrowser1 = new WebBrowser(true, Splitter1);
    CppWebBrowser1->setObjectName(QStringLiteral("CppWebBrowser1"));
    CppWebBrowser1->setMinimumHeight(1);
    connect(CppWebBrowser1, &WebBrowser::CommandStateChange, this, &TF_Main::CppWebBrowser1CommandStateChange);
    connect(CppWebBrowser1, &WebBrowser::DownloadBegin, this, &TF_Main::CppWebBrowser1DownloadBegin);
    connect(CppWebBrowser1, &WebBrowser::DownloadComplete, this, &TF_Main::CppWebBrowser1DownloadComplete);
    connect(CppWebBrowser1, &WebBrowser::Enter, this, &TF_Main::CppWebBrowser1Enter);
    connect(CppWebBrowser1, &WebBrowser::Exit, this, &TF_Main::CppWebBrowser1Exit);

    auto* lower = new QWidget(Splitter1);
    lower->setObjectName(QStringLiteral("Lower"));
    lower->setMinimumHeight(1);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    TabSet1 = new QTabBar(lower);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    QFont tabFont(Ui("ＭＳ ゴシック"));
    tabFont.setPixelSize(12);
    TabSet1->setFont(tabFont);
    TabSet1->setDrawBase(false);
    TabSet1->setExpanding(false);
    TabSet1->setFixedHeight(18);
    TabSet1->setContentsMargins(30, 0, 10, 0);
    TabSet1->addTab(Ui("HTMLコード"));
    TabSet1->addTab(Ui("プレビュー"));
    TabSet1->setCurrentIndex(0);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(30, 0, 10, 0);
    tabRow->addWidget(TabSet1);
    tabRow->addStretch(1);
    lowerColumn->addLayout(tabRow);
    connect(TabSet1, &QTabBar::currentChanged, this, &TF_Main::TabSet1Change);

    Panel1 = new QWidget(lower);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(0);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    auto* stack = new QGridLayout(Panel1);
    stack->setContentsMargins(0, 0, 0, 0);
    CppWebBrowser2 = new WebBrowser(false, Panel1);
    CppWebBrowser2->setObjectName(QStringLiteral("CppWebBrowser2"));
    CppWebBrowser2->setMinimumHeight(0);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(false);
    Memo1->setMinimumHeight(0);
    QFont memoFont(Ui("ＭＳ ゴシック"));
    memoFont.setPixelSize(12);
    Memo1->setFont(memoFont);
    Memo1->installEventFilter(this);
    stack->addWidget(CppWebBrowser2, 0, 0);
    stack->addWidget(Memo1, 0, 0);  // the editor lies above the preview
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TF_Main::Memo1Change);
    lowerColumn->addWidget(Panel1, 1);

    Splitter1->addWidget(CppWebBrowser1);
    Splitter1->addWidget(lower);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kPaneHeight, 1000});
    connect(Splitter1, &QSplitter::splitterMoved, this, [this](int, int) { Splitter1Moved(); });
    column->addWidget(Splitter1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    const int widths[3] = {80, 80, 50};
    const char* texts[3] = {"CSV", "ANSI", ""};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(texts[i]), StatusBar1);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFixedWidth(widths[i]);
        label->setAlignment(i < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(label);
        StatusPanels[i] = label;
    }
    setStatusBar(StatusBar1);
    // The preview starts hidden behind the editor, disabled.
    CppWebBrowser2->SetBrowserVisible(false);
    CppWebBrowser2->setEnabled(false);
}

void TF_Main::ApplySettings(const Settings& s) {
    move(s.Left, s.Top);
    resize(s.Width, s.Height);
    if (s.InitMax) setWindowState(windowState() | Qt::WindowMaximized);
    else setWindowState(windowState() & ~Qt::WindowMaximized);
    QFont f = Memo1->font();
    f.setFamily(ToQString(s.FontName));
    f.setPointSize(s.FontSize > 0 ? s.FontSize : 9);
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

QString TF_Main::PanelText(int panel) const { return panel >= 0 && panel < 3 ? StatusPanels[panel]->text() : QString(); }

int TF_Main::ImageIndex(int button) const {
    QToolButton* b[4] = {ToolButton1, ToolButton2, ToolButton3, ToolButton4};
    return button >= 1 && button <= 4 ? b[button - 1]->property("imageIndex").toInt() : -1;
}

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
    HomeUrl = HomeAddress;
    CppWebBrowser1->Navigate(HomeUrl);
    CppWebBrowser2->Navigate(QStringLiteral("about:blank"));
    QApplication::processEvents();
    CommandLineFile = TrimBlanks(FromQString(m_argument));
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
    Settings s;
    s.Top = y();
    s.Left = x();
    s.Width = width();
    s.Height = height();
    s.InitMax = isMaximized();
    QFont f = Memo1->font();
    s.FontName = FromQString(f.family());
    s.FontSize = f.pointSize() > 0 ? f.pointSize() : 9;
    s.FontStyle = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    s.DataForm = CSV1->isChecked();
    s.Unicode = Mode;
    Outcome written = WriteSettings(m_settingsPath, s);
    if (!written.ok()) ShowError(written.message);
}

// ---------------------------------------------------------------------------------------------
// Busy state

void TF_Main::EnableCloseBox(bool enable) { m_closeBoxEnabled = enable; }

void TF_Main::EnterBusy() {
    m_busy = true;
    EnableCloseBox(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QAction* tops[4] = {Fail1->menuAction(), N2->menuAction(), S1->menuAction(), H1};
    m_savedMenuStates.clear();
    for (QAction* a : tops) {
        m_savedMenuStates.push_back(a->isEnabled());
        a->setEnabled(false);
    }
    ToolBar1->setEnabled(false);
}

void TF_Main::RestoreMenus() {
    QAction* tops[4] = {Fail1->menuAction(), N2->menuAction(), S1->menuAction(), H1};
    for (std::size_t i = 0; i < 4 && i < m_savedMenuStates.size(); ++i) tops[i]->setEnabled(m_savedMenuStates[i]);
}

void TF_Main::LeaveBusy() {
    RestoreMenus();
    ToolBar1->setEnabled(true);
    EnableCloseBox(true);
    QApplication::restoreOverrideCursor();
    repaint();
    m_busy = false;
}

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
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Conversions

QString TF_Main::RunOpenDialog() {
    OpenDialog1->setNameFilters(NameFilters(Ui("CSVファイル|*.csv|全てのファイル|*.*")));
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return {};
    return OpenDialog1->selectedFiles().first();
}

QString TF_Main::RunSaveDialog() {
    // The dialog never proposes a name, not even the one of the last save.
    SaveDialog1->selectFile(QString());
    if (auto* name = SaveDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return {};
    return SaveDialog1->selectedFiles().first();
}

void TF_Main::ConvertFile() {
    Table.ClearCellTable();
    QByteArray path = QFile::encodeName(m_sourcePathNative);
    Outcome read = ReadSourceFile(std::string(path.constData(), static_cast<std::size_t>(path.size())), Mode, SourceTextData);
    if (!read.ok()) {
        if (!read.message.empty()) ShowMessage(read.message);
    } else {
        Outcome split = SplitSourceText(SourceTextData.View(), CurrentInputFormat(), SourceFileName, Table);
        if (!split.ok()) {
            ShowMessage(split.message);
        } else {
            WriteHtmlDocument();
            LoadPreview();
        }
    }
    QApplication::processEvents();
    SourceTextData.Release();
}

void TF_Main::N1Click() {
    if (!ConfirmDiscardCode()) return;
    QString name = AskOpenFileName();
    if (!name.isEmpty() && m_property->ShowModal() != DialogResult::Cancel) {
        QApplication::processEvents();
        EnterBusy();
        m_sourcePathNative = name;
        SourceFileName = FromQString(name);
        setWindowTitle(QStringLiteral("korvane  -  ") + name);
        ConvertFile();
        LeaveBusy();
    } else if (!name.isEmpty()) {
        QApplication::processEvents();
    }
    SwitchView(TabSet1->currentIndex());
}

void TF_Main::StartUpConversion() {
    QString name = ToQString(CommandLineFile);
    setWindowTitle(QStringLiteral("korvane  -  ") + name);
    QApplication::processEvents();
    int result = m_property->ShowModal();
    QApplication::processEvents();
    if (result != DialogResult::Cancel) {
        EnterBusy();
        m_sourcePathNative = m_argument.trimmed();
        SourceFileName = CommandLineFile;
        ConvertFile();
        LeaveBusy();
    }
    SwitchView(TabSet1->currentIndex());
}

void TF_Main::N13Click() {
    if (!ConfirmDiscardCode()) return;
    EnterBusy();
    Table.ClearCellTable();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (!clip || !clip->hasText()) {
        QApplication::restoreOverrideCursor();
        RestoreMenus();
        ToolBar1->setEnabled(true);
        EnableCloseBox(true);
        m_busy = false;
        ShowMessage(Sjis("クリップボードにテキストデータがありません。"));
        return;
    }
    SourceTextData = SourceText::FromBytes(FromQString(clip->text()));
    Outcome split = SplitSourceText(SourceTextData.View(), CurrentInputFormat(), SourceFileName, Table);
    if (!split.ok()) {
        ShowMessage(split.message);
    } else {
        QApplication::restoreOverrideCursor();
        int result = m_property->ShowModal();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents();
        if (result != DialogResult::Cancel) {
            WriteHtmlDocument();
            LoadPreview();
            setWindowTitle(QStringLiteral("korvane  -  from Clip Board"));
        }
    }
    SourceTextData.Release();
    LeaveBusy();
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

std::string TF_Main::MemoText() const {
    // Blocks are the editor's lines; the program holds its line breaks as CR LF.
    QString raw = Memo1->document()->toRawText();
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    }
    std::string lf = FromQString(raw);
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') out.push_back('\r');
        if (c != '\r') out.push_back(c);
    }
    return out;
}

void TF_Main::SetMemoText(const std::string& sjis) {
    // CR LF, a lone CR and a lone LF are each one line break of the editor.
    std::string lf;
    lf.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        char c = sjis[i];
        if (c == '\r') {
            lf.push_back('\n');
            if (i + 1 < sjis.size() && sjis[i + 1] == '\n') ++i;
        } else {
            lf.push_back(c);
        }
    }
    Memo1->setPlainText(ToQString(lf));
}

void TF_Main::WriteHtmlDocument() {
    Memo1->clear();
    QApplication::processEvents();
    std::string document = BuildHtmlDocument(Table, m_property->TableFormat, LineEnds::CrLf);
    SetMemoText(document);
}

void TF_Main::LoadPreview() {
    std::string bytes = MemoText();
    CppWebBrowser2->LoadDocument(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    PreviewStale = false;
}

void TF_Main::Memo1Change() {
    PreviewStale = true;
    CodeSaved = false;
}

void TF_Main::TabSet1Change(int index) { SwitchView(index); }

void TF_Main::SwitchView(int index) {
    if (index == 0) {
        CppWebBrowser2->SetBrowserVisible(false);
        Memo1->show();
        CppWebBrowser2->setEnabled(false);
        Memo1->setEnabled(true);
        UpdateEditItems();
    } else if (index == 1) {
        CppWebBrowser2->SetBrowserVisible(true);
        Memo1->hide();
        CppWebBrowser2->setEnabled(true);
        Memo1->setEnabled(false);
        for (QAction* a : {N9, N8, N14, N10, N11, N3}) a->setEnabled(false);
        if (PreviewStale) LoadPreview();
    }
}

bool TF_Main::EditorHoldsText() const { return !Memo1->document()->isEmpty(); }

void TF_Main::UpdateEditItems() {
    const bool t = EditorHoldsText();
    N9->setEnabled(t);
    N8->setEnabled(t);
    N14->setEnabled(true);
    N10->setEnabled(t);
    N11->setEnabled(t);
    N3->setEnabled(t);
}

bool TF_Main::HasUnsavedCode() const {
    if (CodeSaved) return false;
    // Anything above 0x20 is content: a full-width space is, a line break is not.
    const QString text = Memo1->toPlainText();
    for (QChar c : text) {
        if (c.unicode() > 0x20) return true;
    }
    return false;
}

bool TF_Main::SaveCode() {
    QString name = AskSaveFileName();
    if (name.isEmpty()) return false;
    QByteArray path = QFile::encodeName(name);
    Outcome saved = WriteFileAtomically(std::string(path.constData(), static_cast<std::size_t>(path.size())), MemoText());
    if (!saved.ok()) {
        m_lastSaveFailed = true;
        ShowError(saved.message);
        return false;
    }
    CodeSaved = true;
    return true;
}

void TF_Main::N3Click() { SaveCode(); }

bool TF_Main::ConfirmDiscardCode() {
    if (!HasUnsavedCode()) return true;
    QMessageBox box(QMessageBox::Warning, Ui("警告"),
                    Ui("保存されていないHTMLコードがあります。\n破棄して新しいデータで制作しますか？"), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("DiscardQuestion"));
    QPushButton* yes = box.addButton(Ui("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Ui("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Only Yes throws the code away; dismissing the question keeps it.
    return box.clickedButton() == yes;
}

bool TF_Main::FormCloseQuery() {
    if (!HasUnsavedCode()) return true;
    QMessageBox box(QMessageBox::NoIcon, Ui("終了処理"), Ui("HTMLコードが保存されていません。\n保存してから終了しますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("ExitQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    int answer = box.exec();
    if (answer == QMessageBox::No) return true;
    if (answer != QMessageBox::Yes) return false;
    m_lastSaveFailed = false;
    if (SaveCode()) return true;
    if (!m_lastSaveFailed) ShowMessage(Sjis("アプリケーションの終了を中止します。"));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Editing commands

void TF_Main::N10Click() {
    Memo1->setFocus();
    Memo1->selectAll();
}

void TF_Main::N8Click() { Memo1->copy(); }

void TF_Main::N9Click() {
    Memo1->cut();
    UpdateEditItems();
    if (!EditorHoldsText()) setWindowTitle(QStringLiteral("korvane"));
}

void TF_Main::N11Click() {
    Memo1->textCursor().removeSelectedText();
    UpdateEditItems();
    if (!EditorHoldsText()) setWindowTitle(QStringLiteral("korvane"));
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
    preset.setPointSize(current.pointSize() > 0 ? current.pointSize() : 9);
    preset.setBold(current.bold());
    preset.setItalic(current.italic());
    preset.setUnderline(current.underline());
    preset.setStrikeOut(current.strikeOut());
    FontDialog1->SetCurrentFont(preset);
    if (FontDialog1->exec() != QDialog::Accepted) return;
    Memo1->setFont(FontDialog1->CurrentFont());
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Text, FontDialog1->Color());
    Memo1->setPalette(p);
}

// ---------------------------------------------------------------------------------------------
// Information pane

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
    Timer1->setInterval(PendingReloadInterval);
    Timer1->start();
}

void TF_Main::CppWebBrowser1DownloadBegin() { StopTimer1(); }
void TF_Main::CppWebBrowser1DownloadComplete() { RestartTimer1(); }
void TF_Main::CppWebBrowser1Enter() { StopTimer1(); }
void TF_Main::CppWebBrowser1Exit() { RestartTimer1(); }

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
