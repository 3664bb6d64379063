// Shared set-up of the window tests: a window with its settings file in a temporary folder,
// and answering modal dialogs through queued calls.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include "shell/app/Application.h"
#include "shell/editor/CodeEditor.h"
#include "shell/text/QtText.h"
#include "shell/window/BusyScope.h"
#include "shell/window/FontColorDialog.h"
#include "shell/window/U_korvane.h"
#include "shell/browser/WebBrowser.h"
#include "shell/format/U_property.h"
#include "support/LeakCheck.h"

namespace korvane::test {

// How long a test waits for a dialog it answers: well past the slowest command of any test
// (under the sanitizers), and short of the test runner's own limit, so that a dialog that
// never comes fails the test with what it waited for instead of a bare timeout.
inline constexpr int kDialogDeadlineMs = 120000;

// Fails the running test with `what` and closes the modal widget in the way, if any, so that
// the command under test returns and the test ends.
inline void FailAndClose(const QString& what) {
    QTest::qFail(qPrintable(what), __FILE__, __LINE__);
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

// What the active modal widget is, for a failure's message.
inline QString ActiveModalName() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return QStringLiteral("none");
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

// Runs `act` on the next visible modal widget of type T (checked from the event loop, so a
// modal dialog opened later by the command under test is answered when it shows). Without one
// within kDialogDeadlineMs the test fails, naming the modal widget shown instead, if any.
template <class T>
void WhenModalIs(std::function<void(T*)> act) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QElapsedTimer waited;
    waited.start();
    // A wait belongs to the test that asked for it: it ends with that test.
    const QByteArray test = QTest::currentTestFunction();
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act, waited, test] {
        if (test != QTest::currentTestFunction()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            if (waited.elapsed() < kDialogDeadlineMs) return;
            timer->stop();
            timer->deleteLater();
            FailAndClose(QStringLiteral("no %1 came within %2 s; the modal widget shown: %3")
                             .arg(QString::fromLatin1(T::staticMetaObject.className()))
                             .arg(kDialogDeadlineMs / 1000)
                             .arg(ActiveModalName()));
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

inline void WhenModal(std::function<void(QWidget*)> act) { WhenModalIs<QWidget>(std::move(act)); }

// Accepts the next message box; `seen` gets its text, `caption` its caption.
inline void AcceptMessage(QString* seen, QString* caption = nullptr) {
    WhenModalIs<QMessageBox>([seen, caption](QMessageBox* box) {
        if (seen) *seen = box->text();
        if (caption) *caption = box->windowTitle();
        box->accept();
    });
}

// Presses the button with `text` (mnemonics included) of the next message box.
inline void AnswerMessage(const QString& text, QString* seen = nullptr) {
    WhenModalIs<QMessageBox>([text, seen](QMessageBox* box) {
        if (seen) *seen = box->text();
        QStringList found;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) {
                b->click();
                return;
            }
            found << b->text();
        }
        FailAndClose(QStringLiteral("the message box \"%1\" has no button \"%2\", only: %3")
                         .arg(box->text(), text, found.join(QStringLiteral(", "))));
    });
}

// Presses the standard button `which` of the next message box.
inline void PressMessageButton(QMessageBox::StandardButton which, QString* seen = nullptr) {
    WhenModalIs<QMessageBox>([which, seen](QMessageBox* box) {
        if (seen) *seen = box->text();
        box->button(which)->click();
    });
}

// Presses OK or Cancel (a DialogResult) of the next format dialog.
inline void AnswerFormat(int result) {
    WhenModalIs<TF_Property>([result](TF_Property* dialog) {
        dialog->findChild<QAbstractButton*>(result == DialogResult::Ok ? "Button4" : "Button9")->click();
    });
}

struct Window {
    QTemporaryDir dir;
    std::string ini;
    std::unique_ptr<TF_Main> main;
    TF_Property* property = nullptr;  // the window's format dialog

    explicit Window(const std::string& iniText = "", bool show = true, const QString& argument = QString(),
                    const QString& home = QStringLiteral("about:blank")) {
        ini = QDir(dir.path()).filePath("korvane.INI").toStdString();
        if (!iniText.empty()) {
            QFile f(QString::fromStdString(ini));
            f.open(QIODevice::WriteOnly);
            f.write(iniText.data(), static_cast<qint64>(iniText.size()));
        }
        Create(show, argument, home);
    }
    void Create(bool show = true, const QString& argument = QString(), const QString& home = QStringLiteral("about:blank")) {
        auto dialog = std::make_unique<TF_Property>();
        property = dialog.get();
        main = std::make_unique<TF_Main>(std::move(dialog), ini, home);
        main->SetCommandLineArgument(argument);
        if (show) {
            main->show();
            QVERIFY(QTest::qWaitForWindowExposed(main.get()));
            // The test display has no window manager to hand out activation.
            QApplication::setActiveWindow(main.get());
            QTRY_VERIFY(main->isActiveWindow());
            QTRY_VERIFY(!main->Probe().homeUrl.isEmpty());
        }
    }
    std::string Path(const QString& name) const { return QDir(dir.path()).filePath(name).toStdString(); }
    QString QPath(const QString& name) const { return QDir(dir.path()).filePath(name); }
};

// The window's components, found by their objectName as the window names them.
struct Parts {
    explicit Parts(TF_Main& m) : window(m) {}
    template <class T>
    T* Find(const char* name) const {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        if (!found) qFatal("no component %s", name);
        return found;
    }
    TF_Main& window;
    QMenu* Fail1 = Find<QMenu>("Fail1");
    QMenu* N2 = Find<QMenu>("N2");
    QMenu* S1 = Find<QMenu>("S1");
    QMenu* N15 = Find<QMenu>("N15");
    QAction* N1 = Find<QAction>("N1");
    QAction* N3 = Find<QAction>("N3");
    QAction* N13 = Find<QAction>("N13");
    QAction* N5 = Find<QAction>("N5");
    QAction* N9 = Find<QAction>("N9");
    QAction* N8 = Find<QAction>("N8");
    QAction* N14 = Find<QAction>("N14");
    QAction* N10 = Find<QAction>("N10");
    QAction* N11 = Find<QAction>("N11");
    QAction* CSV1 = Find<QAction>("CSV1");
    QAction* Tab1 = Find<QAction>("Tab1");
    QAction* F1 = Find<QAction>("F1");
    QAction* H1 = Find<QAction>("H1");
    QToolBar* ToolBar1 = Find<QToolBar>("ToolBar1");
    QToolButton* ToolButton1 = Find<QToolButton>("ToolButton1");
    QToolButton* ToolButton2 = Find<QToolButton>("ToolButton2");
    QToolButton* ToolButton3 = Find<QToolButton>("ToolButton3");
    QToolButton* ToolButton4 = Find<QToolButton>("ToolButton4");
    WebBrowser* CppWebBrowser1 = Find<WebBrowser>("CppWebBrowser1");
    QSplitter* Splitter1 = Find<QSplitter>("Splitter1");
    QTabBar* TabSet1 = Find<QTabBar>("TabSet1");
    QWidget* Panel1 = Find<QWidget>("Panel1");
    WebBrowser* CppWebBrowser2 = Find<WebBrowser>("CppWebBrowser2");
    CodeEditor* Memo1 = Find<CodeEditor>("Memo1");
    QStatusBar* StatusBar1 = Find<QStatusBar>("StatusBar1");
    QTimer* Timer1 = Find<QTimer>("Timer1");
    QTimer* Timer2 = Find<QTimer>("Timer2");
    QFileDialog* OpenDialog1 = Find<QFileDialog>("OpenDialog1");
    QFileDialog* SaveDialog1 = Find<QFileDialog>("SaveDialog1");
    FontColorDialog* FontDialog1 = Find<FontColorDialog>("FontDialog1");
};

inline Parts P(TF_Main& m) { return Parts(m); }

// The code editor's text as the window holds it: Shift_JIS bytes with CR LF line breaks.
inline std::string MemoText(TF_Main& m) { return P(m).Memo1->Page(); }

// Puts `sjis` into the code editor as typing would: it is the page from then on.
inline void SetMemoText(TF_Main& m, const std::string& sjis) { P(m).Memo1->SetPage(sjis); }

// The text of the status bar's panel `panel` (0 to 2).
inline QString PanelText(TF_Main& m, int panel) {
    return P(m).Find<QLabel>(qPrintable(QStringLiteral("StatusPanel%1").arg(panel)))->text();
}

// The picture of ImageList1 that ToolButton`button` (1 to 4) shows.
inline int ImageIndex(TF_Main& m, int button) {
    return P(m).Find<QToolButton>(qPrintable(QStringLiteral("ToolButton%1").arg(button)))->property("imageIndex").toInt();
}

// File > Save as its item reports it chosen, also while the item is disabled (the code the tests
// put into the editor was not typed, and the edit items follow only the commands that set them):
// what the save gave.
inline Outcome Save(TF_Main& m) {
    emit P(m).N3->triggered();
    return m.Probe().saved;
}

// The tab strip reports tab `index` chosen, as a click on it does; the tab already shown is
// reported too, so that the window switches to its view again.
inline void ChooseTab(TF_Main& m, int index) {
    QTabBar* tabs = P(m).TabSet1;
    if (tabs->currentIndex() == index) emit tabs->currentChanged(index);
    else tabs->setCurrentIndex(index);
}

// Saves the editor's code to a file in the test's folder, as File > Save does, so that the
// window holds no unsaved code.
inline void MarkSaved(Window& w) {
    TF_Main& m = *w.main;
    const QString path = w.QPath(QStringLiteral("saved-by-test.html"));
    auto ask = m.AnswerSaveDialog([path] { return path; });
    QVERIFY(Save(m).ok());
    m.AnswerSaveDialog(ask);
}

inline std::string ReadBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Opens a file named `name` holding `bytes` with File > Open, confirming the format dialog.
inline void OpenBytes(Window& w, const QString& name, const std::string& bytes) {
    const std::string path = w.Path(name);
    WriteBytes(path, bytes);
    w.main->AnswerOpenDialog([path] { return QString::fromStdString(path); });
    AnswerFormat(DialogResult::Ok);
    P(*w.main).N1->trigger();
}

// The preview's text as the page renders it.
inline QString PreviewText(WebBrowser* browser) {
    // The answer may come after the wait has given up (a renderer that ended never answers
    // before its page is replaced): it goes into shared state, never into this frame.
    auto answer = std::make_shared<std::optional<QString>>();
    browser->View()->page()->toPlainText([answer](const QString& t) { *answer = t; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 20000)) return QString();
    return answer->value();
}

}  // namespace korvane::test

#define KORVANE_SHELL_TEST_MAIN(Class)                      \
    int main(int argc, char** argv) {                       \
        std::signal(SIGXFSZ, SIG_IGN);                      \
        korvane::test::KeepSoftwareRendererLoaded();        \
        korvane::WebBrowser::InitializeBeforeApplication(); \
        QApplication app(argc, argv);                       \
        korvane::InstallFontSubstitutes();                  \
        korvane::InstallJapaneseTranslations(app);          \
        Class test;                                         \
        return QTest::qExec(&test, argc, argv);             \
    }
