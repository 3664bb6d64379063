#include "shell/window/FileDialog.h"

#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace korvane {

namespace {

// The type and icon of a file by its name alone. Qt's own provider reads the first bytes of
// every file whose name does not tell its type, and the dialog's model asks it for each entry
// of its folder as soon as the dialog is made, long before it is shown: the window would read
// the files of its current folder at start.
class NameOnlyIcons : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        if (info.isDir() || !info.isFile()) return QFileIconProvider::icon(info);
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), QFileIconProvider::icon(File)));
    }
    using QFileIconProvider::icon;
    QString type(const QFileInfo& info) const override {
        if (info.isDir() || !info.isFile()) return QFileIconProvider::type(info);
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

}  // namespace

FileDialog::FileDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    // Before the model reads its first folder. The dialog does not own its provider, and its
    // model's thread may ask it while the dialog goes: one provider lasts as long as the program.
    static QAbstractFileIconProvider* const icons = new NameOnlyIcons;
    setIconProvider(icons);
    m_fit = new QTimer(this);
    m_fit->setSingleShot(true);
    m_fit->setInterval(0);
    connect(m_fit, &QTimer::timeout, this, &FileDialog::FitColumns);
}

void FileDialog::WatchEntries() {
    if (m_watching) return;
    auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = findChild<QFileSystemModel*>();
    if (!tree || !model) return;
    m_watching = true;
    // Entries come in batches, and their sizes and dates after them.
    const auto refit = [this] {
        if (isVisible() && !m_userSized) m_fit->start();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::dataChanged, this, refit);
    connect(model, &QAbstractItemModel::layoutChanged, this, refit);
    connect(model, &QFileSystemModel::directoryLoaded, this, refit);
    // The view measures the rows in sight: rows scrolled into it may hold wider cells.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, refit);
    connect(tree->header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting) m_userSized = true;
    });
}

void FileDialog::FitColumns() {
    auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree) return;
    QHeaderView* header = tree->header();
    m_fitting = true;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        int needed = header->sectionSizeHint(section);
        // The widest cell among the rows laid out; the name column is left to the user, as a
        // long name would push the other columns out of sight.
        // (The view's own measure, public in the view's base.)
        if (section > 0) needed = std::max(needed, static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(section));
        if (header->sectionSize(section) < needed) header->resizeSection(section, needed);
    }
    m_fitting = false;
}

void FileDialog::showEvent(QShowEvent* event) {
    WatchEntries();
    m_userSized = false;
    FitColumns();
    QFileDialog::showEvent(event);
}

}  // namespace korvane
