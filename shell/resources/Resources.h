// The program's built-in files: its icon and the information pane's offline page.
#pragma once

#include <QIcon>
#include <QString>

namespace korvane {

// The program's icon, drawn for every size from 16 to 256 pixels: the same picture as the
// desktop entry's, from ":/korvane/icons/korvane-<size>.png".
QIcon DesktopIcon();

// The information pane's own page (":/korvane/offline.html", Japanese, UTF-8), shown when the
// home page cannot be loaded: what the program does, its commands, the input rules and limits,
// and `settingsPath` as the settings file (HTML-escaped).
QString OfflinePage(const QString& settingsPath);

}  // namespace korvane
