#include "shell/resources/Resources.h"

#include <QFile>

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

QString OfflinePage(const QString& settingsPath) {
    EnsureResources();
    QFile file(QStringLiteral(":/korvane/offline.html"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString page = QString::fromUtf8(file.readAll());
    page.replace(QStringLiteral("%SETTINGS%"), settingsPath.toHtmlEscaped());
    return page;
}

}  // namespace korvane
