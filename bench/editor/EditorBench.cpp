// Times the code view's commands on one page, until the window is idle again: a bare plain text
// edit as the window used it (plain), bare Scintilla given the page already decoded (bare), the
// code editor (editor), or the window itself (window).
//
// usage: korvane-editor-bench plain|bare|editor|window PAGE [--skip OP,OP...] [--small-pages]
//   run it under a display (xvfb-run -a -s "-screen 0 1280x1024x24"); PAGE is a saved page
//   (Shift_JIS, CR LF), for example korvane-convert's output for bench/generate.py max.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "shell/app/Application.h"
#include "shell/app/LargePages.h"
#include "shell/browser/WebBrowser.h"
#include "shell/editor/CodeEditor.h"
#include "shell/text/EditorCodec.h"
#include "shell/text/QtText.h"
#include "shell/format/U_property.h"
#include "shell/window/U_korvane.h"

using namespace korvane;

namespace {

// The operations on the code view that the benchmark times, whatever carries them.
struct View {
    QWidget* widget = nullptr;
    std::function<void(const std::string&)> setPage;
    std::function<std::string()> page;
    std::function<void()> selectAll, copy, cut, remove, paste, toPreview, toCode;
};

double Seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

// Runs `op` and waits until the view has painted and no event is pending.
double UntilIdle(QWidget* w, const std::function<void()>& op) {
    QElapsedTimer t;
    t.start();
    op();
    QApplication::processEvents();
    w->repaint();
    QApplication::processEvents();
    return Seconds(t);
}

long PeakKilobytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korvane-editor-bench plain|bare|editor|window PAGE [--skip OP,OP...] [--small-pages]\n");
        return 2;
    }
    const std::string kind = argv[1];
    bool largePages = true;
    for (int i = 3; i < argc; ++i)
        if (std::string(argv[i]) == "--small-pages") largePages = false;
    // As the window program starts (see LargePages.h).
    if (largePages) RestartWithLargePages(argv);
    QStringList skip;
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--skip") skip = QString::fromLatin1(argv[i + 1]).split(',');
    if (kind == "window") WebBrowser::InitializeBeforeApplication();
    QApplication app(argc, argv);
    InstallFontSubstitutes();

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QByteArray raw = file.readAll();
    const std::string pageBytes(raw.constData(), static_cast<std::size_t>(raw.size()));

    View v;
    std::unique_ptr<QPlainTextEdit> plain;
    std::unique_ptr<CodeEditor> editor;
    std::unique_ptr<QsciScintilla> bare;
    QByteArray decoded;
    std::unique_ptr<TF_Main> window;
    QTemporaryDir dir;
    if (kind == "plain") {
        // As the window set it up and used it before the code editor.
        plain = std::make_unique<QPlainTextEdit>();
        QPlainTextEdit* e = plain.get();
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
        e->setFont(ProgramFont("ＭＳ ゴシック"));
        v.widget = e;
        v.setPage = [e](const std::string& s) {
            e->clear();
            e->setPlainText(EditorTextFromPage(s));
        };
        v.page = [e] { return PageFromEditorText(e->document()->toRawText()); };
        v.selectAll = [e] { e->selectAll(); };
        v.copy = [e] { e->copy(); };
        v.cut = [e] { e->cut(); };
        v.remove = [e] { e->textCursor().removeSelectedText(); };
        v.paste = [e] { e->paste(); };
        v.toPreview = [e] { e->hide(); (void)PageFromEditorText(e->document()->toRawText()); };
        v.toCode = [e] { e->show(); };
    } else if (kind == "editor") {
        editor = std::make_unique<CodeEditor>();
        CodeEditor* e = editor.get();
        e->setFont(ProgramFont("ＭＳ ゴシック"));
        v.widget = e;
        v.setPage = [e](const std::string& s) { e->SetPage(s); };
        v.page = [e] { return e->Page(); };
        v.selectAll = [e] { e->selectAll(true); };
        v.copy = [e] { e->copy(); };
        v.cut = [e] { e->cut(); };
        v.remove = [e] { e->removeSelectedText(); };
        v.paste = [e] { e->paste(); };
        v.toPreview = [e] { e->hide(); (void)e->Page(); };
        v.toCode = [e] { e->show(); };
    } else if (kind == "bare") {
        // The floor: Scintilla as it comes, in UTF-8, handed the page decoded beforehand.
        bare = std::make_unique<QsciScintilla>();
        QsciScintilla* e = bare.get();
        e->setUtf8(true);
        e->setFont(ProgramFont("ＭＳ ゴシック"));
        v.widget = e;
        decoded = EditorUtf8FromPage(pageBytes);
        v.setPage = [e, &decoded](const std::string&) { e->SendScintilla(QsciScintillaBase::SCI_SETTEXT, decoded.constData()); };
        v.page = [e] { return e->text().toStdString(); };
        v.selectAll = [e] { e->selectAll(true); };
        v.copy = [e] { e->copy(); };
        v.cut = [e] { e->cut(); };
        v.remove = [e] { e->removeSelectedText(); };
        v.paste = [e] { e->paste(); };
        v.toPreview = [e] { e->hide(); (void)e->text(); };
        v.toCode = [e] { e->show(); };
    } else if (kind == "window") {
        window = std::make_unique<TF_Main>(std::make_unique<TF_Property>(), QDir(dir.path()).filePath("korvane.INI").toStdString(),
                                           QStringLiteral("about:blank"));
        // The window's components found by their objectName; each item runs its handler as the
        // menu does, whether or not the item is enabled for the page set here.
        TF_Main* m = window.get();
        auto* memo = m->findChild<CodeEditor*>(QStringLiteral("Memo1"));
        auto* tabs = m->findChild<QTabBar*>(QStringLiteral("TabSet1"));
        auto item = [m](const char* name) {
            QAction* a = m->findChild<QAction*>(QString::fromLatin1(name));
            return [a] { emit a->triggered(); };
        };
        v.widget = memo;
        v.setPage = [memo](const std::string& s) { memo->SetPage(s); };
        v.page = [memo] { return memo->Page(); };
        v.selectAll = item("N10");
        v.copy = item("N8");
        v.cut = item("N9");
        v.remove = item("N11");
        v.paste = item("N14");
        v.toPreview = [tabs] { tabs->setCurrentIndex(1); };
        v.toCode = [tabs] { tabs->setCurrentIndex(0); };
    } else {
        std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
        return 2;
    }
    QWidget* shown = window ? static_cast<QWidget*>(window.get()) : v.widget;
    shown->resize(900, 700);
    shown->show();
    if (!QTest::qWaitForWindowExposed(shown)) return 1;
    QApplication::setActiveWindow(shown);
    QApplication::processEvents();
    v.widget->setFocus();

    std::printf("%s, page of %zu bytes, %s pages\n", kind.c_str(), pageBytes.size(), largePages ? "large" : "small");
    auto step = [&](const char* name, const std::function<void()>& op) {
        if (skip.contains(QString::fromLatin1(name))) {
            std::printf("  %-12s skipped\n", name);
            return;
        }
        std::printf("  %-12s %7.3f s\n", name, UntilIdle(v.widget, op));
        std::fflush(stdout);
    };
    auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(v.widget, static_cast<Qt::Key>(k), mods);
    };
    step("show", [&] { v.setPage(pageBytes); });
    step("select-all", v.selectAll);
    step("copy", v.copy);
    step("type-over", [&] { key(Qt::Key_X); });
    step("undo", [&] { key(Qt::Key_Z, Qt::ControlModifier); });
    v.selectAll();
    step("cut", v.cut);
    step("undo-cut", [&] { key(Qt::Key_Z, Qt::ControlModifier); });
    v.selectAll();
    step("delete", v.remove);
    step("paste", v.paste);
    step("to-preview", v.toPreview);
    step("to-code", v.toCode);
    std::string back;
    step("page-bytes", [&] { back = v.page(); });
    if (kind == "bare") back = PageFromEditorUtf8(back);
    std::printf("  round trip   %s\n", back == pageBytes ? "identical" : "DIFFERENT");
    std::printf("  peak memory  %ld MB\n", PeakKilobytes() / 1024);
    QApplication::clipboard()->clear();
    return 0;
}
