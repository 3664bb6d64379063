// Files dropped onto the window: one local file is opened as File > Open opens it; several
// files, a folder, anything that is not a file, and every drop while a conversion runs are
// refused.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "shell/window/Document.h"
#include "shell/window/U_korvane.h"

namespace korvane {

QString TF_Main::DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    // A folder cannot be opened, as Open's dialog cannot choose one: refused before any question.
    const QString path = urls.first().toLocalFile();
    return QFileInfo(path).isDir() ? QString() : path;
}

bool TF_Main::HandleDrop(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    // Anything that names files is the window's, wherever it is dropped; the editor takes text.
    if (!drop->mimeData() || !drop->mimeData()->hasUrls()) return false;
    const QString file = DroppedFile(drop->mimeData());
    if (file.isEmpty() || m_busy) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        // The questions and the format dialog wait for the user; they must not run inside the
        // drag and drop, which the source program is still holding.
        QTimer::singleShot(0, this, [this, file] { OpenDroppedFile(file); });
    }
    return true;
}

void TF_Main::OpenDroppedFile(const QString& path) {
    if (m_busy || !m_document->ConfirmDiscard()) return;
    OpenFile(path);
}

void TF_Main::dragEnterEvent(QDragEnterEvent* event) {
    if (!HandleDrop(event)) event->ignore();
}

void TF_Main::dragMoveEvent(QDragMoveEvent* event) {
    if (!HandleDrop(event)) event->ignore();
}

void TF_Main::dropEvent(QDropEvent* event) {
    if (!HandleDrop(event)) event->ignore();
}

}  // namespace korvane
