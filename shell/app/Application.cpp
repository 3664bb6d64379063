#include "shell/app/Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "shell/resources/Resources.h"
#include "shell/text/QtText.h"

namespace korvane {

void InstallFontSubstitutes() {
    static bool done = false;
    if (done) return;
    done = true;
    QFont::insertSubstitutions(Ui("ＭＳ ゴシック"), {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP")});
    QFont::insertSubstitutions(Ui("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}

namespace {

// Qt 6 asks for some of its texts under a new context name, which the Japanese translation
// Debian ships (qtbase_ja.qm of Qt 6.4) still holds under the old one: the file dialogs' type
// "Folder" and "Drive" came out in English. This asks the translation under the old name for
// them. Installed before Qt's translation, so that one answers first once it has the new name.
class RenamedContexts : public QTranslator {
public:
    RenamedContexts(const QTranslator& qt, QObject* parent) : QTranslator(parent), m_qt(qt) {}

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0)
            return m_qt.translate("QFileDialog", source, disambiguation, n);
        return {};
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator& m_qt;
};

}  // namespace

bool InstallJapaneseTranslations(QApplication& app) {
    if (app.findChild<QTranslator*>(QStringLiteral("QtJapanese"), Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QStringLiteral("QtJapanese"));
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // The translator installed last is asked first.
    // A child of Qt's translation: one translator of the application, gone with it.
    QApplication::installTranslator(new RenamedContexts(*translator, translator));
    return QApplication::installTranslator(translator);
}

namespace {

// Whether root alone can change what goes into `path`: its nearest folder that exists, with
// links resolved, and every folder above it are root's, and none is writable by others unless
// it is sticky (as /tmp is, where others cannot rename root's folders).
bool OnlyRootChanges(const char* path) {
    if (path == nullptr || path[0] != '/') return false;
    std::string existing = path;
    char resolved[PATH_MAX];
    while (::realpath(existing.c_str(), resolved) == nullptr) {
        const std::size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/") return false;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    std::string folder = resolved;
    for (;;) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || st.st_uid != 0) return false;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
        if (folder == "/") return true;
        const std::size_t slash = folder.find_last_of('/');
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
}

}  // namespace

void KeepRootInItsOwnHome() {
    if (::geteuid() != 0) return;
    if (!OnlyRootChanges(std::getenv("HOME"))) {
        std::vector<char> buffer(16384);
        struct passwd entry {};
        struct passwd* found = nullptr;
        const bool known = ::getpwuid_r(0, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
                           found->pw_dir != nullptr && found->pw_dir[0] == '/';
        ::setenv("HOME", known ? found->pw_dir : "/root", 1);
    }
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && !OnlyRootChanges(value)) ::unsetenv(name);
    }
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("korvane"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

KorvaneApplication::KorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("korvane"));
    setApplicationDisplayName(QString());
    // The desktop entry's name, so that the desktop shows its icon for the window.
    setDesktopFileName(QStringLiteral("example.korvane.korvane"));
    setWindowIcon(DesktopIcon());
    InstallFontSubstitutes();
    InstallJapaneseTranslations(*this);
}

bool KorvaneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(activeWindow(), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowErrorBox(activeWindow(), QString());
    }
    return false;
}

}  // namespace korvane
