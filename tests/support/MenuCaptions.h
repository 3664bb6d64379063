// The captions of a context menu as the user reads them, for the window tests.
#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace korvane::test {

// The menu's captions without the keys shown beside them, and the items that are enabled.
inline QStringList Captions(const QMenu& menu, QStringList* enabled = nullptr) {
    QStringList captions;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        captions << a->text().section(QLatin1Char('\t'), 0, 0);
        if (enabled && a->isEnabled()) *enabled << a->objectName();
    }
    return captions;
}

}  // namespace korvane::test
