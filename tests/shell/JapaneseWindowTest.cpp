// The window as a Japanese desktop program: the exit question's standard buttons, the
// information pane's own page when the home page cannot be reached, the file dialogs' filters.
#include <QComboBox>
#include <QFileDialog>
#include <QTcpServer>

#include "support/ShellFixture.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::test;

class JapaneseWindowTest : public QObject {
    Q_OBJECT
private slots:
    void exitQuestionButtonsAreJapanese() {
        Window w;
        TF_Main& m = *w.main;
        m.SetMemoText("code");
        QStringList texts;
        WhenModalIs<QMessageBox>([&](QMessageBox* box) {
            for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) texts << box->button(b)->text();
            box->button(QMessageBox::Cancel)->click();
        });
        QVERIFY(!m.close());
        QCOMPARE(texts, QStringList({Ui("はい(&Y)"), Ui("いいえ(&N)"), Ui("キャンセル")}));
    }

    void unreachableHomeShowsTheProgramsOwnPage() {
        // A port nobody listens on: the connection is refused at once.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Window w("", true, QString(), QStringLiteral("http://127.0.0.1:%1/home").arg(port));
        TF_Main& m = *w.main;
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser1).contains(Ui("ホームページを表示できません")), 30000);
        const QString page = PreviewText(P(m).CppWebBrowser1);
        QVERIFY(page.contains("4999"));
        QVERIFY(page.contains(QString::fromStdString(w.ini)));
    }

    void saveDialogShowsItsFiltersAsWorded() {
        Window w;
        QFileDialog* save = P(*w.main).SaveDialog1;
        save->show();
        auto* types = save->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        QCOMPARE(types->itemText(0), Ui("HTMLファイル（*.html）"));
        QCOMPARE(types->itemText(1), Ui("全てのファイル（*.*）"));
        save->hide();
    }
};

KORVANE_SHELL_TEST_MAIN(JapaneseWindowTest)
#include "JapaneseWindowTest.moc"
