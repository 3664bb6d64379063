#include "shell/window/FileDialog.h"

#include <QHeaderView>
#include <QTreeView>

namespace korvane {

void FileDialog::showEvent(QShowEvent* event) {
    if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section)) continue;
            const int needed = header->sectionSizeHint(section);
            if (header->sectionSize(section) < needed) header->resizeSection(section, needed);
        }
    }
    QFileDialog::showEvent(event);
}

}  // namespace korvane
