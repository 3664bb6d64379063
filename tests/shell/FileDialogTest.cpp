// The Open and Save dialogs in Japanese: Qt's own texts translated, the column headers and the
// cells whole.
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeView>

#include "support/ShellFixture.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// What the detail view of a file dialog shows, read while the dialog is open.
struct DialogSeen {
    QString folderType;      // the type column of a folder
    QStringList headers;     // the column captions
    QStringList tooNarrow;   // captions whose section is narrower than its text needs
    QStringList cellsCut;    // cells of the size, type and date columns narrower than their text
};

// Runs `command`, which opens `dialog` modally, and reads the dialog while it is up, showing the
// folder `folder` with the sub-folder `sub` and the file `file`; then cancels it.
DialogSeen SeeDialog(QFileDialog* dialog, const QString& folder, const QString& sub, const QString& file,
                     const std::function<void()>& command) {
    DialogSeen seen;
    dialog->setDirectory(folder);
    // Narrow columns, as the widths an earlier run stored (with a smaller font, say) come back.
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int section = 0; section < tree->header()->count(); ++section) tree->header()->resizeSection(section, 20);
    WhenModalIs<QFileDialog>([&seen, sub, file](QFileDialog* shown) {
        auto* model = shown->findChild<QFileSystemModel*>();
        auto* tree = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (model && tree) {
            // The model reads the folder in a thread of its own.
            (void)QTest::qWaitFor([&] { return model->index(sub).isValid() && !model->index(sub, 2).data().toString().isEmpty(); }, 10000);
            (void)QTest::qWaitFor([&] { return !model->index(file, 1).data().toString().isEmpty() &&
                                               !model->index(file, 3).data().toString().isEmpty(); }, 10000);
            seen.folderType = model->index(sub, 2).data().toString();
            QHeaderView* header = tree->header();
            // A cell's text stands between the focus frame's margins.
            const int cellMargin = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
            const auto cutCells = [&] {
                QStringList cut;
                for (int section = 1; section < header->count(); ++section) {
                    if (header->isSectionHidden(section)) continue;
                    for (const QString& entry : {sub, file}) {
                        const QString text = model->index(entry, section).data().toString();
                        const int width = tree->fontMetrics().horizontalAdvance(text) + cellMargin;
                        if (!text.isEmpty() && header->sectionSize(section) < width)
                            cut << QStringLiteral("%1: %2 < %3").arg(text).arg(header->sectionSize(section)).arg(width);
                    }
                }
                return cut;
            };
            // The dialog fits the columns to the entries as they come in.
            (void)QTest::qWaitFor([&] { return cutCells().isEmpty(); }, 5000);
            seen.cellsCut = cutCells();
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section)) continue;
                const QString caption = model->headerData(section, Qt::Horizontal).toString();
                seen.headers << caption;
                QStyleOptionHeader option;
                option.initFrom(header);
                const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
                const int needed = std::max(header->fontMetrics().horizontalAdvance(caption) + 2 * margin,
                                            header->sectionSizeHint(section));
                if (header->sectionSize(section) < needed)
                    seen.tooNarrow << QStringLiteral("%1: %2 < %3").arg(caption).arg(header->sectionSize(section)).arg(needed);
            }
        }
        shown->reject();
    });
    command();
    return seen;
}

}  // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
private slots:
    // First: a dialog of the process opens where the one before it was last (set by the next test).
    void nothingOfTheCurrentFolderIsReadAtStart() {
        // Files whose names do not tell their type, which a type check would read, in the
        // folder the window starts in, watched for every open of a file in it.
        QTemporaryDir folder;
        for (const char* name : {"notes", "data.unknown-kind", "page.csv", "page.html"})
            WriteBytes(QDir(folder.path()).filePath(QString::fromLatin1(name)).toStdString(), "a,b\n<html>\n");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        const auto closeWatch = qScopeGuard([&] { ::close(watch); });
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_OPEN | IN_ACCESS) >= 0);
        // The names opened or read in the folder so far (the folder's own listing has none).
        const auto touched = [watch] {
            QStringList names;
            alignas(inotify_event) char buffer[8192];
            ssize_t n;
            while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
                for (char* p = buffer; p < buffer + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(p);
                    if (event->len > 0) names << QString::fromLocal8Bit(event->name);
                    p += sizeof(inotify_event) + event->len;
                }
            }
            return names;
        };

        Window w;
        TF_Main& m = *w.main;
        // The dialogs list the folder at once, the entries their filter hides too, in one
        // batch: once the entry each one shows has its type, whatever they would read has been.
        const std::pair<QFileDialog*, const char*> shown[] = {{P(m).OpenDialog1, "page.csv"}, {P(m).SaveDialog1, "page.html"}};
        for (const auto& [dialog, name] : shown) {
            QCOMPARE(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(model);
            const QString path = QDir(folder.path()).filePath(QString::fromLatin1(name));
            QTRY_VERIFY_WITH_TIMEOUT(!model->index(path, 2).data().toString().isEmpty(), 10000);
        }
        QCoreApplication::processEvents();
        QCOMPARE(touched(), QStringList());
    }

    void theDialogsSpeakJapaneseAndShowWholeHeadersAndCells() {
        // The desktop's font as it comes, and the Japanese fonts a Japanese desktop gives
        // "Sans Serif" (Latin half as wide as the captions' characters), larger.
        const QFont desktop = QApplication::font();
        const std::pair<QString, int> fonts[] = {{QString(), 0}, {QStringLiteral("IPAGothic"), 12}, {QStringLiteral("IPAPGothic"), 14}};
        for (const auto& [family, points] : fonts) {
            QFont font = desktop;
            if (!family.isEmpty()) font.setFamily(family);
            if (points > 0) font.setPointSize(points);
            QApplication::setFont(font);
            Window w;
            TF_Main& m = *w.main;
            QVERIFY(QDir(w.dir.path()).mkdir(QStringLiteral("sub")));
            const QString sub = w.QPath(QStringLiteral("sub"));
            // A size that reads "27 バイト", and a type and a date of its own.
            const QString file = w.QPath(QStringLiteral("export.html"));
            WriteBytes(file.toStdString(), std::string(27, 'x'));
            struct Case {
                const char* name;
                QFileDialog* dialog;
                std::function<void()> command;
            };
            const Case cases[] = {
                {"Open", P(m).OpenDialog1, [&m] { P(m).N1->trigger(); }},
                {"Save", P(m).SaveDialog1, [&m] { (void)Save(m); }},
            };
            for (const Case& c : cases) {
                const QString where = QStringLiteral("%1 in %2: ").arg(QString::fromLatin1(c.name), QFontInfo(font).family());
                const DialogSeen seen = SeeDialog(c.dialog, w.dir.path(), sub, file, c.command);
                QCOMPARE(seen.headers, QStringList({Ui("名前"), Ui("サイズ"), Ui("タイプ"), Ui("更新日")}));
                QCOMPARE(seen.folderType, Ui("フォルダ"));
                QVERIFY2(seen.tooNarrow.isEmpty(), qPrintable(where + seen.tooNarrow.join(", ")));
                QVERIFY2(seen.cellsCut.isEmpty(), qPrintable(where + seen.cellsCut.join(", ")));
            }
        }
        QApplication::setFont(desktop);
    }
};

KORVANE_SHELL_TEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
