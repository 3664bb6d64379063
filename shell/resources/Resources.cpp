#include "shell/resources/Resources.h"

#include <QFile>

#include "shell/text/QtText.h"

// The resources live in a static library: nothing would pull their registration into the
// program unless it is asked for by name.
static void InitKorvaneResources() { Q_INIT_RESOURCE(korvane); }

namespace korvane {

namespace {
void EnsureResources() {
    static const bool done = (InitKorvaneResources(), true);
    (void)done;
}
}  // namespace

QIcon DesktopIcon() {
    EnsureResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/korvane/icons/korvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString ProgramVersion() { return QStringLiteral(KORVANE_VERSION); }

namespace {
// The page with `notice` (markup) at its head.
QString InformationPage(const QString& settingsPath, const QString& notice) {
    EnsureResources();
    QFile file(QStringLiteral(":/korvane/home.html"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString page = QString::fromUtf8(file.readAll());
    page.replace(QStringLiteral("<!--NOTICE-->"), notice);
    page.replace(QStringLiteral("%VERSION%"), ProgramVersion().toHtmlEscaped());
    page.replace(QStringLiteral("%SETTINGS%"), settingsPath.toHtmlEscaped());
    return page;
}
}  // namespace

QString HomePage(const QString& settingsPath) { return InformationPage(settingsPath, QString()); }

QString OfflinePage(const QString& settingsPath) {
    return InformationPage(settingsPath,
                           Ui("<p id=\"notice\">ページを表示できません（ネットワークにつながっていない可能性があります）。"
                              "ツールバーの「ホーム」でこの欄のホームページに戻ります。"
                              "<kbd>F1</kbd> でこの欄を広げて読めます。</p>"));
}

}  // namespace korvane
