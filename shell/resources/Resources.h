// The program's built-in files: its icon and the information pane's home page.
#pragma once

#include <QIcon>
#include <QString>

namespace korvane {

// The program's icon, drawn for every size from 16 to 256 pixels: the same picture as the
// desktop entry's, from ":/korvane/icons/korvane-<size>.png".
QIcon DesktopIcon();

// The program's version, as its build names it ("1.0").
QString ProgramVersion();

// The information pane's home page (":/korvane/home.html", Japanese, UTF-8), built into the
// program: what it does, its commands and keys, the input rules and limits, the converter's
// recipes, the version, and `settingsPath` as the settings file (HTML-escaped).
QString HomePage(const QString& settingsPath);

// The home page headed by a notice that the page asked for cannot be shown (no network, no
// such site), for when a page the pane was sent to does not load.
QString OfflinePage(const QString& settingsPath);

}  // namespace korvane
