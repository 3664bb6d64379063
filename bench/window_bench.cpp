// Window benchmark: one measurement per process, printed as key=value lines for bench/window.sh.
//
//   window_bench window INPUT        the real window converts INPUT given on its command line
//                                    (format dialog answered with OK), then runs the editing
//                                    commands through its menu items and switches tabs
//   window_bench scintilla PAGE      floor: a bare QsciScintilla (UTF-8, nothing else set) shows
//                                    PAGE and runs the same editing commands
//   window_bench editor PAGE         second floor: a bare QPlainTextEdit does the same
//   window_bench view PAGE [hidden]  floor: a bare QWebEngineView loads the saved PAGE, visible or
//                                    (hidden) inside a shown window while itself hidden, shown
//                                    once the load has finished
//
// Times are wall seconds. "Busy" is the time from a command until the event loop has handled
// everything the command posted, painting included. Memory comes from /proc: the peak resident
// set of this process and of every WebEngine process below it, sampled by a thread of its own.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <Qsci/qsciscintilla.h>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "shell/app/Application.h"
#include "shell/app/LargePages.h"
#include "shell/browser/WebBrowser.h"
#include "shell/format/U_property.h"
#include "shell/text/QtText.h"
#include "shell/window/U_korvane.h"

namespace {

// Seconds to wait for a preview load before it counts as hung.
constexpr int kLoadTimeoutSeconds = 240;
// After a load has finished: how long to keep the page shown while memory is still sampled.
constexpr int kSettleMilliseconds = 4000;

void Emit(const char* key, double value) { std::printf("%s=%.3f\n", key, value); }
void Emit(const char* key, const std::string& value) { std::printf("%s=%s\n", key, value.c_str()); }

// Seconds, or `none` when the thing timed never happened.
std::string Seconds(bool happened, double seconds) {
    if (!happened) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Memory of this process and the WebEngine processes below it

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long StatusKiB(const std::string& status, const char* key) {
    std::size_t at = status.find(key);
    if (at == std::string::npos) return 0;
    return std::strtol(status.c_str() + at + std::strlen(key) + 1, nullptr, 10);
}

long CountLines(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    char buffer[1 << 16];
    long lines = 0;
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (std::size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
    }
    std::fclose(f);
    return lines;
}

class MemorySampler {
public:
    struct Process {
        std::string type;  // "main", or the WebEngine process type (renderer, gpu-process, zygote, ...)
        long peakKiB = 0;  // VmHWM as last seen
        long maxMaps = 0;  // most memory mappings seen
        bool parent = false;  // has had a child: a zygote rather than a process it forked
        int ppid = 0;
    };

    MemorySampler() : m_thread([this] { Run(); }) {}
    ~MemorySampler() { Stop(); }

    void Stop() {
        if (m_stop.exchange(true)) return;
        m_thread.join();
    }

    std::map<int, Process> Processes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processes;
    }
    long PeakTotalKiB() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peakTotal;
    }

private:
    void Run() {
        for (int tick = 0; !m_stop; ++tick) {
            Sample(tick % 5 == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Sample(true);
    }

    void Sample(bool withMaps) {
        const int self = static_cast<int>(getpid());
        std::map<int, int> parent;
        if (DIR* d = opendir("/proc")) {
            while (dirent* e = readdir(d)) {
                int pid = std::atoi(e->d_name);
                if (pid <= 0) continue;
                std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
                std::size_t close = stat.rfind(')');
                if (close == std::string::npos) continue;
                int ppid = 0;
                char state = 0;
                if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2) parent[pid] = ppid;
            }
            closedir(d);
        }
        long total = 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [pid, ppid] : parent) {
            bool mine = pid == self;
            for (int p = ppid, hops = 0; !mine && p > 1 && hops < 16; ++hops) {
                if (p == self) mine = true;
                auto it = parent.find(p);
                p = it == parent.end() ? 0 : it->second;
            }
            if (!mine) continue;
            const std::string dir = "/proc/" + std::to_string(pid);
            std::string status = ReadSmallFile(dir + "/status");
            if (status.empty()) continue;
            Process& proc = m_processes[pid];
            proc.ppid = ppid;
            // A process just forked still shows its parent's command line.
            if (proc.type.empty() || proc.type == "other") {
                std::string cmdline = ReadSmallFile(dir + "/cmdline");
                std::size_t t = cmdline.find("--type=");
                if (pid == self) {
                    proc.type = "main";
                } else if (t != std::string::npos) {
                    proc.type = cmdline.substr(t + 7, cmdline.find('\0', t) - t - 7);
                } else {
                    proc.type = "other";
                }
            }
            proc.peakKiB = std::max(proc.peakKiB, StatusKiB(status, "VmHWM:"));
            total += StatusKiB(status, "VmRSS:");
            // Renderers are forked by the zygote and keep its command line; they have no children.
            if (withMaps && pid != self) proc.maxMaps = std::max(proc.maxMaps, CountLines(dir + "/maps"));
            if (pid != self) m_processes[ppid].parent = true;
        }
        m_peakTotal = std::max(m_peakTotal, total);
    }

    std::mutex m_mutex;
    std::map<int, Process> m_processes;
    long m_peakTotal = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double Mib(long kib) { return static_cast<double>(kib) / 1024.0; }

void EmitMemory(MemorySampler& sampler) {
    sampler.Stop();
    long main = 0, renderer = 0, engine = 0, maps = 0;
    int renderers = 0;
    auto all = sampler.Processes();
    for (auto [pid, p] : all) {
        if (p.type.empty()) continue;
        // The engine's own helpers start below this process; what they fork is a renderer.
        if (p.type != "main" && !p.parent && all[p.ppid].type != "main") p.type = "renderer";
        if (p.type == "main") {
            main = p.peakKiB;
        } else {
            engine += p.peakKiB;
            if (p.type == "renderer") {
                ++renderers;
                renderer = std::max(renderer, p.peakKiB);
                maps = std::max(maps, p.maxMaps);
            }
        }
        std::printf("process=%d %s %.1f MiB, %ld maps\n", pid, p.type.c_str(), Mib(p.peakKiB), p.maxMaps);
    }
    Emit("mem_main_mib", Mib(main));
    Emit("mem_renderer_mib", Mib(renderer));
    Emit("mem_engine_sum_mib", Mib(engine));  // sum of each engine process's own peak
    Emit("mem_total_mib", Mib(sampler.PeakTotalKiB()));  // largest sum seen at one moment
    Emit("renderers", static_cast<double>(renderers));
    Emit("renderer_maps_max", static_cast<double>(maps));
}

// ---------------------------------------------------------------------------------------------
// Waiting for the event loop

// Receives the markers posted behind a command's own events.
class Marker : public QObject {
public:
    std::function<void()> reached;
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        if (reached) reached();
        return true;
    }
};

// Runs the event loop until everything posted so far, updates and paints included (those are
// posted at low priority), has been handled twice over; returns the seconds since `started`.
double UntilIdle(const QElapsedTimer& started) {
    Marker marker;
    QEventLoop loop;
    int rounds = 0;
    marker.reached = [&] {
        if (++rounds < 2)
            QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        else
            loop.quit();
    };
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
    loop.exec();
    return static_cast<double>(started.nsecsElapsed()) / 1e9;
}

// Runs `command` and returns how long it kept the event loop from being idle.
double Busy(const std::function<void()>& command) {
    QElapsedTimer t;
    t.start();
    command();
    return UntilIdle(t);
}

// Runs the event loop until `done` holds (checked every 5 ms) or `seconds` have passed.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void Pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Watches a view's loads of real documents (about:blank does not count) and its renderer.
struct LoadWatch {
    bool finished = false;
    bool ok = false;
    bool crashed = false;
    double at = -1;
    double crashedAt = -1;
    bool Loaded() const { return finished && ok && !crashed; }
    void Attach(QWebEngineView* view, const QElapsedTimer& clock) {
        QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [this, view, &clock](bool success) {
            if (view->url().scheme() == QLatin1String("about")) return;
            finished = true;
            ok = success;
            at = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        });
        QObject::connect(view->page(), &QWebEnginePage::renderProcessTerminated, view,
                         [this, &clock](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             if (status == QWebEnginePage::NormalTerminationStatus) return;
                             crashed = true;
                             crashedAt = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                         });
    }
    void Reset() {
        finished = ok = crashed = false;
        at = crashedAt = -1;
    }
};

// The editing commands, in the order they run; each is timed.
struct EditingCommands {
    std::function<void()> selectAll, copy, cut, paste, deleteSelection;
    QWidget* editor = nullptr;
    std::function<long()> size;  // characters the editor holds
};

// The main thread's processor time so far, in seconds: unlike the wall clock, it leaves out
// what other programs on a busy machine take.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Emits how long `command` kept the window busy (busy_NAME) and the processor time the main
// thread spent on it meanwhile (cpu_NAME).
//
// With KORVANE_BENCH_PERF_CTL set to the control FIFO of a `perf record --control=fifo:PATH -D -1`
// that runs this program, the step named by KORVANE_BENCH_PERF_STEP is the only one profiled.
void PerfControl(const char* name, const char* command) {
    const char* fifo = std::getenv("KORVANE_BENCH_PERF_CTL");
    const char* step = std::getenv("KORVANE_BENCH_PERF_STEP");
    if (!fifo || !step || std::string(step) != name) return;
    if (FILE* f = std::fopen(fifo, "w")) {
        std::fputs(command, f);
        std::fclose(f);
    }
}

void Step(const char* name, const std::function<void()>& command) {
    PerfControl(name, "enable\n");
    const double cpu = ThreadSeconds();
    const double busy = Busy(command);
    PerfControl(name, "disable\n");
    Emit(("busy_" + std::string(name)).c_str(), busy);
    Emit(("cpu_" + std::string(name)).c_str(), ThreadSeconds() - cpu);
}

void RunEditing(const EditingCommands& c) {
    // Ordered so that Select all is never needed while the editor is empty.
    const long full = c.size();
    Step("select_all", c.selectAll);
    Step("copy", c.copy);
    Step("cut", c.cut);
    Step("paste", c.paste);
    Emit("paste_restored", c.size() == full ? "yes" : "no");
    Busy(c.selectAll);
    Step("type_over", [&] { SendKey(c.editor, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); });
    Emit("typed_over", c.size() <= 2 ? "yes" : "no");
    Step("undo_typing", [&] { SendKey(c.editor, Qt::Key_Z, Qt::ControlModifier, QString()); });
    Emit("undo_restored", c.size() == full ? "yes" : "no");
    Busy(c.selectAll);
    Step("delete", c.deleteSelection);
    Step("undo_delete", [&] { SendKey(c.editor, Qt::Key_Z, Qt::ControlModifier, QString()); });
}

QString PageText(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    QByteArray bytes = f.readAll();
    bytes.replace("\r\n", "\n");
    return korvane::ToQString(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// ---------------------------------------------------------------------------------------------
// The three measurements

int RunWindow(const char* input) {
    MemorySampler sampler;
    QTemporaryDir settingsDir;
    korvane::TF_Main window(std::make_unique<korvane::TF_Property>(),
                            settingsDir.filePath(QStringLiteral("korvane.ini")).toStdString(), QStringLiteral("about:blank"));
    window.SetCommandLineArgument(QString::fromLocal8Bit(input));

    auto* memo = window.findChild<QWidget*>(QStringLiteral("Memo1"));
    auto* tabs = window.findChild<QTabBar*>(QStringLiteral("TabSet1"));
    auto* preview = window.findChild<QWidget*>(QStringLiteral("CppWebBrowser2"));
    auto* view = preview ? preview->findChild<QWebEngineView*>() : nullptr;
    QAction* item[5] = {};
    const char* names[5] = {"N10", "N8", "N9", "N14", "N11"};  // select all, copy, cut, paste, delete
    for (int i = 0; i < 5; ++i) item[i] = window.findChild<QAction*>(QString::fromLatin1(names[i]));
    if (!memo || !tabs || !view || !item[0] || !item[1] || !item[2] || !item[3] || !item[4]) {
        std::fprintf(stderr, "the window lacks a component the benchmark drives\n");
        return 2;
    }

    QElapsedTimer clock;
    LoadWatch preview_load;
    preview_load.Attach(view, clock);
    // The format dialog of the start-up conversion is answered with OK; the clock starts there.
    auto* answer = new QTimer(&window);
    answer->setInterval(5);
    QObject::connect(answer, &QTimer::timeout, &window, [&] {
        auto* dialog = qobject_cast<korvane::TF_Property*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        answer->stop();
        clock.start();
        dialog->findChild<QAbstractButton*>(QStringLiteral("Button4"))->click();
    });
    answer->start();
    window.show();
    window.activateWindow();

    // The conversion is over when the hourglass is gone and Select all is on (the editor holds text).
    if (!WaitFor([&] { return clock.isValid() && !QApplication::overrideCursor() && item[0]->isEnabled(); }, 600)) {
        Emit("code_view_s", "timeout");
        return 1;
    }
    Emit("code_view_s", UntilIdle(clock));
    // The preview loads while its tab is hidden, as after every conversion.
    bool loaded = WaitFor([&] { return preview_load.finished || preview_load.crashed; }, kLoadTimeoutSeconds);
    Emit("preview_hidden_load_s", Seconds(loaded && preview_load.Loaded(), preview_load.at));
    Emit("preview_crashed", Seconds(preview_load.crashed, preview_load.crashedAt));

    // Switching to the preview shows the loaded page; switching back to the code.
    Emit("busy_tab_to_preview", Busy([&] { tabs->setCurrentIndex(1); }));
    Pause(kSettleMilliseconds);
    Emit("preview_crashed_when_shown", preview_load.crashed ? "yes" : "no");
    Emit("busy_tab_to_code", Busy([&] { tabs->setCurrentIndex(0); }));

    EditingCommands c;
    c.selectAll = [&] { item[0]->trigger(); };
    c.copy = [&] { item[1]->trigger(); };
    c.cut = [&] { item[2]->trigger(); };
    c.paste = [&] { item[3]->trigger(); };
    c.deleteSelection = [&] { item[4]->trigger(); };
    c.editor = memo;
    // The code view is a Scintilla editor; its length in bytes tells a restored text from a lost one.
    auto* memoText = qobject_cast<QsciScintilla*>(memo);
    if (!memoText) {
        std::fprintf(stderr, "window_bench: the code view is not the editor the benchmark knows\n");
        std::_Exit(2);
    }
    c.size = [&] { return static_cast<long>(memoText->length()); };
    RunEditing(c);

    // After editing, the preview is loaded again when its tab is shown.
    preview_load.Reset();
    clock.restart();
    Emit("busy_tab_to_stale_preview", Busy([&] { tabs->setCurrentIndex(1); }));
    loaded = WaitFor([&] { return preview_load.finished || preview_load.crashed; }, kLoadTimeoutSeconds);
    Emit("preview_shown_load_s", Seconds(loaded && preview_load.Loaded(), preview_load.at));
    Pause(kSettleMilliseconds);
    Emit("preview_crashed_after_edit", Seconds(preview_load.crashed, preview_load.crashedAt));
    Busy([&] { tabs->setCurrentIndex(0); });

    EmitMemory(sampler);
    // Nothing is saved on the way out: the settings file lives in a temporary folder.
    QApplication::clipboard()->clear();
    std::fflush(stdout);
    std::_Exit(0);
}

int RunEditor(const char* page) {
    MemorySampler sampler;
    QString text = PageText(page);
    QMainWindow window;
    auto* editor = new QPlainTextEdit(&window);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    window.setCentralWidget(editor);
    window.resize(800, 600);
    window.show();
    UntilIdle(QElapsedTimer());
    QElapsedTimer clock;
    clock.start();
    editor->setPlainText(text);
    Emit("code_view_s", UntilIdle(clock));
    text.clear();

    EditingCommands c;
    c.selectAll = [&] { editor->selectAll(); };
    c.copy = [&] { editor->copy(); };
    c.cut = [&] { editor->cut(); };
    c.paste = [&] { editor->paste(); };
    c.deleteSelection = [&] { editor->textCursor().removeSelectedText(); };
    c.editor = editor;
    c.size = [&] { return static_cast<long>(editor->document()->characterCount()); };
    RunEditing(c);

    EmitMemory(sampler);
    QApplication::clipboard()->clear();
    std::fflush(stdout);
    std::_Exit(0);
}

int RunScintilla(const char* page) {
    MemorySampler sampler;
    // The code view's text as it holds it: UTF-8, one LF a line break.
    QByteArray utf8 = PageText(page).toUtf8();
    QMainWindow window;
    auto* editor = new QsciScintilla(&window);
    editor->SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE, static_cast<long>(QsciScintillaBase::SC_CP_UTF8));
    window.setCentralWidget(editor);
    window.resize(800, 600);
    window.show();
    UntilIdle(QElapsedTimer());
    QElapsedTimer clock;
    clock.start();
    // Filled as a page is opened: outside the undo history, the caret at the start.
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    Emit("code_view_s", UntilIdle(clock));
    utf8.clear();

    EditingCommands c;
    c.selectAll = [&] { editor->selectAll(true); };
    c.copy = [&] { editor->copy(); };
    c.cut = [&] { editor->cut(); };
    c.paste = [&] { editor->paste(); };
    c.deleteSelection = [&] { editor->removeSelectedText(); };
    c.editor = editor;
    c.size = [&] { return static_cast<long>(editor->length()); };
    RunEditing(c);

    EmitMemory(sampler);
    QApplication::clipboard()->clear();
    std::fflush(stdout);
    std::_Exit(0);
}

int RunView(const char* page, bool hidden) {
    MemorySampler sampler;
    QMainWindow window;
    auto* host = new QWidget(&window);
    auto* layout = new QVBoxLayout(host);
    auto* view = new QWebEngineView(host);
    layout->addWidget(view);
    window.setCentralWidget(host);
    window.resize(800, 600);
    if (hidden) view->setVisible(false);
    window.show();
    UntilIdle(QElapsedTimer());

    QElapsedTimer clock;
    LoadWatch watch;
    watch.Attach(view, clock);
    clock.start();
    view->load(QUrl::fromLocalFile(QString::fromLocal8Bit(page)));
    bool loaded = WaitFor([&] { return watch.finished || watch.crashed; }, kLoadTimeoutSeconds);
    Emit("load_s", Seconds(loaded && watch.Loaded(), watch.at));
    if (hidden) Emit("busy_show", Busy([&] { view->setVisible(true); }));
    // The page's height asks the engine for a complete layout.
    if (!watch.crashed) {
        bool answered = false;
        double at = -1;
        view->page()->runJavaScript(QStringLiteral("document.body ? document.body.scrollHeight : 0"),
                                    [&](const QVariant&) {
                                        answered = true;
                                        at = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                                    });
        WaitFor([&] { return answered || watch.crashed; }, kLoadTimeoutSeconds);
        Emit("laid_out_s", Seconds(answered, at));
    }
    Pause(kSettleMilliseconds);
    Emit("crashed", Seconds(watch.crashed, watch.crashedAt));
    EmitMemory(sampler);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode != "window" && mode != "scintilla" && mode != "editor" && mode != "view") {
        std::fprintf(stderr, "usage: window_bench window INPUT | scintilla PAGE | editor PAGE | view PAGE [hidden]\n");
        return 2;
    }
    // The window is measured as its program starts: restarted once with huge pages for the
    // allocator's large blocks (GLIBC_TUNABLES=glibc.malloc.hugetlb=0 measures it without). The
    // floors keep the allocator as it is.
    if (mode == "window") korvane::RestartWithLargePages(argv);
    korvane::WebBrowser::InitializeBeforeApplication();
    korvane::KorvaneApplication app(argc, argv);
    Emit("cores", static_cast<double>(std::thread::hardware_concurrency()));
    if (mode == "window") return RunWindow(argv[2]);
    if (mode == "scintilla") return RunScintilla(argv[2]);
    if (mode == "editor") return RunEditor(argv[2]);
    return RunView(argv[2], argc >= 4 && std::string(argv[3]) == "hidden");
}
