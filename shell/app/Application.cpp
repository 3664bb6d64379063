#include "shell/app/Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>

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
