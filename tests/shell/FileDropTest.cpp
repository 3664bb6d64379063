// Files dropped onto the window: one file converts as Open does; the rest is refused.
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include "support/ShellFixture.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::test;

namespace {

std::unique_ptr<QMimeData> Files(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    data->setText(paths.join('\n'));  // file managers send the names as text too
    return data;
}

std::unique_ptr<QMimeData> Text(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

// Drags `data` over `target` and drops it there; true when the drop was accepted.
bool Drop(QWidget* target, const QMimeData* data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

class FileDropTest : public QObject {
    Q_OBJECT
private slots:
    void oneFileConvertsAfterTheGuardAndTheDialog() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, "unsaved");
        const std::string input = w.Path("dropped.csv");
        WriteBytes(input, Sjis("品名,価格\nりんご,120\n"));
        QString question;
        AnswerMessage(Ui("はい(&Y)"), &question);
        QVERIFY(Drop(&m, Files({QString::fromStdString(input)}).get()));
        AnswerFormat(DialogResult::Ok);
        QTRY_COMPARE(m.windowTitle(), QStringLiteral("korvane  -  ") + QString::fromStdString(input));
        QCOMPARE(question, Ui("保存されていないHTMLコードがあります。\n破棄して新しいデータで制作しますか？"));
        QTRY_VERIFY(MemoText(m).find(Sjis("<td align=\"left\">りんご</td>")) != std::string::npos);
        QCOMPARE(m.Probe().table.RowCount, 2);
        QVERIFY(!m.Probe().busy);
    }

    void refusedDrops() {
        Window w;
        TF_Main& m = *w.main;
        const std::string a = w.Path("a.csv"), b = w.Path("b.csv");
        WriteBytes(a, "a\n");
        WriteBytes(b, "b\n");
        // Several files, a folder, and a drop that names no file, are not taken by the window:
        // a folder is refused at the drop, before any question or the format dialog.
        QVERIFY(!Drop(&m, Files({QString::fromStdString(a), QString::fromStdString(b)}).get()));
        QVERIFY(QDir().mkdir(w.QPath(QStringLiteral("folder.csv"))));
        QVERIFY(!Drop(&m, Files({w.QPath(QStringLiteral("folder.csv"))}).get()));
        QVERIFY(!Drop(&m, Text("a,b").get()));
        {
            BusyScope busy(m);
            QVERIFY(!Drop(&m, Files({QString::fromStdString(a)}).get()));
        }
        QTest::qWait(0);
        QCOMPARE(m.windowTitle(), QStringLiteral("korvane"));
        QVERIFY(MemoText(m).empty());
    }

    void theEditorTakesTextButNotFiles() {
        Window w;
        TF_Main& m = *w.main;
        QWidget* editor = P(m).Memo1->viewport();
        QVERIFY(Drop(editor, Text("dropped text").get()));
        QCOMPARE(MemoText(m), std::string("dropped text"));

        // A file dropped onto the editor is converted, not inserted as its name.
        MarkSaved(w);
        const std::string input = w.Path("onto-editor.csv");
        WriteBytes(input, "x,y\n");
        QVERIFY(Drop(editor, Files({QString::fromStdString(input)}).get()));
        AnswerFormat(DialogResult::Ok);
        QTRY_COMPARE(m.windowTitle(), QStringLiteral("korvane  -  ") + QString::fromStdString(input));
        QTRY_VERIFY(MemoText(m).find("<td align=\"left\">y</td>") != std::string::npos);
        QVERIFY(MemoText(m).find("onto-editor") == std::string::npos);
    }
};

KORVANE_SHELL_TEST_MAIN(FileDropTest)
#include "FileDropTest.moc"
