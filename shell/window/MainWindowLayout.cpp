// The main window's menus, layout and dialogs, as the window names its components.
#include <QAction>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/browser/WebBrowser.h"
#include "shell/editor/CodeEditor.h"
#include "core/page/PreviewNotice.h"
#include "shell/text/QtText.h"
#include "shell/window/FileDialog.h"
#include "shell/window/FontColorDialog.h"
#include "shell/window/InformationPane.h"
#include "shell/window/U_korvane.h"

namespace korvane {

namespace {

// "HTMLファイル（*.html）|*.html|..." -> Qt's "description (pattern);;..." form. "*.*" means every
// file here, as it does on the platform the filters come from.
QStringList NameFilters(const QString& pairs) {
    // Descriptions stand at even places and patterns at odd ones, so "CSVファイル|*.csv|全てのファイル|*.*"
    // splits into four parts and gives "CSVファイル (*.csv)" and "全てのファイル (*)". The loop's bound drops
    // a last description that has no pattern.
    QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
        filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return filters;
}

}  // namespace

// Must run before ApplySettings, which sets the marks of CSV1 and Tab1. The actions are children
// of the window, so Qt deletes them with it. The items that start disabled need text in the
// editor; UpdateEditItems turns them on when the code view has some.
void TF_Main::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu* menu, const char* name, const char* caption, const QKeySequence& key, bool enabled) {
        auto* a = new QAction(Ui(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setEnabled(enabled);
        // EnterBusy disables the top-level menus but not the items in them, so an item's own state
        // cannot stop its shortcut. The window's eventFilter sees the item's Shortcut event first
        // and swallows it when MenuChainEnabled finds the menu above disabled.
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
    // eventFilter compares the keys pressed in Memo1 with the shortcuts of these five items and
    // keeps matching keys from the editor, so a key changed here also changes which keys the
    // editor handles itself.
    N9 = item(N2, "N9", "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X), false);
    N8 = item(N2, "N8", "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), false);
    N14 = item(N2, "N14", "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V), true);
    N10 = item(N2, "N10", "全て選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), false);
    N11 = item(N2, "N11", "削除(&L)", QKeySequence(Qt::Key_Delete), false);

    S1 = bar->addMenu(Ui("設定(&S)"));
    S1->setObjectName(QStringLiteral("S1"));
    N15 = S1->addMenu(Ui("入力形式(&D)"));
    N15->setObjectName(QStringLiteral("N15"));
    // One choice shown as two marks, with no action group to keep them apart: exactly one is to be
    // checked, and CurrentInputFormat reads CSV1 alone.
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
        // Undoes Qt's toggle, because CSV1Click flips both marks from the state before the click.
        // With CSV marked, a click clears it, this line marks it again, and the handler moves the
        // mark to Tab1. Without this line the handler would find CSV1 clear and mark it again, and
        // the click would change nothing.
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

// Builds from the top down: the pane's toolbar, then the splitter with the browser above and the
// tabs, notice bar and panel below. The constructor makes Document and PreviewPane afterwards from
// Memo1, CppWebBrowser2 and NoticeBar1, so these must exist when this returns.
void TF_Main::BuildLayout() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Client"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The information pane makes its toolbar and the splitter with itself at the top; what
    // follows here lies below it.
    m_info = std::make_unique<InformationPane>(central, m_settings.file);
    const InformationPane::Components& pane = m_info->Parts();
    connect(pane.ToolButton1, &QToolButton::clicked, this, &TF_Main::ToolButton1Click);
    connect(pane.ToolButton2, &QToolButton::clicked, this, &TF_Main::ToolButton2Click);
    connect(pane.ToolButton3, &QToolButton::clicked, this, &TF_Main::ToolButton3Click);
    connect(pane.ToolButton4, &QToolButton::clicked, this, &TF_Main::ToolButton4Click);
    column->addWidget(pane.ToolBar1);
    connect(pane.CppWebBrowser1, &WebBrowser::CommandStateChange, this, &TF_Main::CppWebBrowser1CommandStateChange);
    connect(pane.CppWebBrowser1, &WebBrowser::DownloadBegin, this, &TF_Main::CppWebBrowser1DownloadBegin);
    connect(pane.CppWebBrowser1, &WebBrowser::DownloadComplete, this, &TF_Main::CppWebBrowser1DownloadComplete);
    connect(pane.CppWebBrowser1, &WebBrowser::Enter, this, &TF_Main::CppWebBrowser1Enter);
    connect(pane.CppWebBrowser1, &WebBrowser::Exit, this, &TF_Main::CppWebBrowser1Exit);
    connect(pane.CppWebBrowser1, &WebBrowser::LoadFailed, this, &TF_Main::CppWebBrowser1LoadFailed);
    connect(pane.Timer1, &QTimer::timeout, this, &TF_Main::Timer1Timer);
    connect(pane.Timer2, &QTimer::timeout, this, &TF_Main::Timer2Timer);

    auto* lower = new QWidget(pane.Splitter1);
    lower->setObjectName(QStringLiteral("Lower"));
    // A minimum above zero replaces the one the layout inside asks for, so the splitter can press
    // this part down to one pixel when the pane takes its room.
    lower->setMinimumHeight(1);
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    TabSet1 = new QTabBar(lower);
    TabSet1->setObjectName(QStringLiteral("TabSet1"));
    TabSet1->setFont(ProgramFont("ＭＳ ゴシック"));
    TabSet1->setDrawBase(false);
    TabSet1->setExpanding(false);
    TabSet1->setContentsMargins(30, 0, 10, 0);
    // The order fixes the indexes SwitchView tests: 0 is the code, 1 the preview. Font and
    // captions come before the height below, which is measured from them.
    TabSet1->addTab(Ui("HTMLコード"));
    TabSet1->addTab(Ui("プレビュー"));
    // As high as its captions need in the font the fonts substituted for Windows' give: a
    // fixed 16 or 18 pixels cut off their lower edge.
    TabSet1->setFixedHeight(TabSet1->sizeHint().height());
    TabSet1->setCurrentIndex(0);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(30, 0, 10, 0);
    tabRow->addWidget(TabSet1);
    tabRow->addStretch(1);
    lowerColumn->addLayout(tabRow);
    // Connected only now because adding the first tab already emits currentChanged, and SwitchView
    // would then use Memo1 and the preview browser before they exist.
    connect(TabSet1, &QTabBar::currentChanged, this, &TF_Main::TabSet1Change);

    // The notice's bar: the window's own widgets above the preview, out of reach of the page,
    // shown while the preview holds the notice in place of a page too large for it.
    NoticeBar1 = new QFrame(lower);
    NoticeBar1->setObjectName(QStringLiteral("NoticeBar1"));
    NoticeBar1->setFrameShape(QFrame::StyledPanel);
    NoticeBar1->setAutoFillBackground(true);
    // Background and text are both fixed, and the label inherits them: with only the background
    // set, a dark desktop theme could put light text on pale yellow.
    QPalette notice = NoticeBar1->palette();
    notice.setColor(QPalette::Window, QColor(0xFF, 0xF3, 0xC0));
    notice.setColor(QPalette::WindowText, Qt::black);
    NoticeBar1->setPalette(notice);
    auto* noticeRow = new QHBoxLayout(NoticeBar1);
    noticeRow->setContentsMargins(6, 2, 6, 2);
    NoticeLabel1 = new QLabel(Ui("プレビューには最初の%1行だけを表示しています。").arg(kPreviewNoticeRows), NoticeBar1);
    NoticeLabel1->setObjectName(QStringLiteral("NoticeLabel1"));
    NoticeButton1 = new QPushButton(Ui("全ての行をブラウザで表示する"), NoticeBar1);
    NoticeButton1->setObjectName(QStringLiteral("NoticeButton1"));
    NoticeButton1->setAutoDefault(false);
    noticeRow->addWidget(NoticeLabel1);
    noticeRow->addWidget(NoticeButton1);
    noticeRow->addStretch(1);
    NoticeBar1->hide();
    lowerColumn->addWidget(NoticeBar1);
    connect(NoticeButton1, &QPushButton::clicked, this, &TF_Main::NoticeButton1Click);

    Panel1 = new QWidget(lower);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumHeight(0);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    auto* stack = new QGridLayout(Panel1);
    stack->setContentsMargins(0, 0, 0, 0);
    // Made before the editor: of two sibling widgets the later one lies on top, and both share one
    // grid cell, so swapping them would put the preview over the code.
    CppWebBrowser2 = new WebBrowser(false, Panel1);
    CppWebBrowser2->setObjectName(QStringLiteral("CppWebBrowser2"));
    CppWebBrowser2->setMinimumHeight(0);
    Memo1 = new CodeEditor(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumHeight(0);
    Memo1->setFont(ProgramFont("ＭＳ ゴシック"));
    Memo1->installEventFilter(this);
    stack->addWidget(CppWebBrowser2, 0, 0);
    stack->addWidget(Memo1, 0, 0);  // the editor lies above the preview
    // Memo1Change uses m_preview and m_document, which are still null here, so no text may be put
    // into the editor between this line and their creation.
    connect(Memo1, &CodeEditor::Changed, this, &TF_Main::Memo1Change);
    lowerColumn->addWidget(Panel1, 1);

    m_info->PlaceBelow(lower);
    connect(pane.Splitter1, &QSplitter::splitterMoved, this, [this](int, int) { Splitter1Moved(); });
    column->addWidget(pane.Splitter1, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    // Panel 0 shows the input format and panel 1 the character set; ApplySettings writes both from
    // the settings, so these texts are only a start. The loop's 3 must match both arrays and
    // StatusPanels.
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

// The dialogs are made once and shown again for each request, so they carry state from one showing
// to the next; AskSaveFileName therefore clears the name before it shows its dialog.
void TF_Main::BuildDialogs() {
    OpenDialog1 = new FileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // The filter texts are shown as the program words them; Qt would append the pattern again.
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialog1->setNameFilters(NameFilters(Ui("CSVファイル|*.csv|全てのファイル|*.*")));
    SaveDialog1 = new FileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // Qt adds this to a name typed without a suffix: "list" becomes "list.html", while "list.txt"
    // stays.
    SaveDialog1->setDefaultSuffix(QStringLiteral("html"));
    SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
    // These descriptions carry their own pattern in full-width brackets; NameFilters adds Qt's in
    // plain ones, which the option above keeps from view, so the user reads the pattern once.
    SaveDialog1->setNameFilters(NameFilters(Ui("HTMLファイル（*.html）|*.html|全てのファイル（*.*）|*.*")));
    FontDialog1 = new FontColorDialog(this);
    FontDialog1->SetCurrentFont(ProgramFont("ＭＳ ゴシック"));
    // F1Click copies the font from Memo1 before each showing but not the colour, so the colour
    // offered comes from the dialog itself, beginning with this one.
    FontDialog1->SetColor(palette().color(QPalette::WindowText));
}

}  // namespace korvane
