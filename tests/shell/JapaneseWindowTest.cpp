// The window as a Japanese desktop program: the exit question's standard buttons, the
// information pane's home page that comes with the program and its own page when a page cannot
// be reached, the file dialogs' filters, text from an input method in the code view.
#include <QComboBox>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include "support/PageServer.h"
#include "support/ShellFixture.h"
#include "core/text/Cp932.h"

using namespace korvane;
using namespace korvane::test;

namespace {

// Notes every address a browser's pages ask the network for.
class NetworkRequests : public QWebEngineUrlRequestInterceptor {
public:
    explicit NetworkRequests(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) seen << info.requestUrl().toString();
    }
    QStringList seen;
};

}  // namespace

class JapaneseWindowTest : public QObject {
    Q_OBJECT
private slots:
    void inputMethodTextReachesTheCodeViewAndThePage() {
        Window w;
        TF_Main& m = *w.main;
        CodeEditor* editor = P(m).Memo1;
        SetMemoText(m, Sjis("<td>\r\n"));
        m.show();
        editor->setFocus();
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 4L);
        QVERIFY(editor->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(static_cast<QWidget*>(editor)->inputMethodQuery(Qt::ImEnabled).toBool());

        // While composing, the pre-edit string stands in place at the caret, underlined by the
        // input method's format.
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        const QString reading = Ui("にほんご");
        QInputMethodEvent composing(reading, {{QInputMethodEvent::TextFormat, 0, int(reading.size()), underline},
                                              {QInputMethodEvent::Cursor, int(reading.size()), 1, QVariant()}});
        QApplication::sendEvent(editor, &composing);
        QCOMPARE(QString::fromUtf8(editor->Utf8().data(), qsizetype(editor->Utf8().size())), Ui("<td>にほんご\n"));

        // The conversion the user accepts replaces it and is one edit: one undo takes it away.
        QInputMethodEvent commit;
        commit.setCommitString(Ui("日本語"));
        QApplication::sendEvent(editor, &commit);
        QCOMPARE(MemoText(m), Sjis("<td>日本語\r\n"));
        QVERIFY(!m.Probe().codeSaved);
        editor->undo();
        QCOMPARE(MemoText(m), Sjis("<td>\r\n"));
        editor->redo();

        // Saved as the program's Shift_JIS page.
        MarkSaved(w);
        QCOMPARE(ReadBytes(w.Path("saved-by-test.html")), Sjis("<td>日本語\r\n"));
    }

    void exitQuestionButtonsAreJapanese() {
        Window w;
        TF_Main& m = *w.main;
        SetMemoText(m, "code");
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
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(P(m).CppWebBrowser1).contains(Ui("ページを表示できません")), 30000);
        const QString page = PreviewText(P(m).CppWebBrowser1);
        QVERIFY(page.contains("4999"));
        QVERIFY(page.contains(QString::fromStdString(w.ini)));
    }

    // The home page comes with the program: it shows at start, on Home and on a reload with no
    // request to the network (the tests have none), and a page the user goes to and back from
    // behaves as a fetched one.
    void homePageIsThereWithoutANetwork() {
        PageServer server;
        Window w("", false, QString(), QString::fromLatin1(kHomeAddress));
        TF_Main& m = *w.main;
        WebBrowser* pane = P(m).CppWebBrowser1;
        auto* requests = new NetworkRequests(pane->View()->page()->profile());
        pane->View()->page()->profile()->setUrlRequestInterceptor(requests);
        QSignalSpy finished(pane->View()->page(), &QWebEnginePage::loadFinished);
        m.show();
        QApplication::setActiveWindow(&m);
        QTRY_COMPARE(m.Probe().homeUrl, QString::fromLatin1(kHomeAddress));

        const auto showsHome = [&] {
            const QString text = PreviewText(pane);
            return pane->View()->title() == QStringLiteral("korvane") &&
                   text.contains(Ui("バージョン ") + QStringLiteral(KORVANE_PROJECT_VERSION)) &&
                   text.contains(QStringLiteral("korvane-convert --charset utf8 --format quoted")) &&
                   text.contains(Ui("4999行")) && text.contains(QString::fromStdString(w.ini)) &&
                   !text.contains(Ui("表示できません"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(showsHome(), 30000);
        QVERIFY(finished.count() > 0 && finished.last().at(0).toBool());

        finished.clear();
        P(m).ToolButton3->click();  // reload
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.first().at(0).toBool());
        QTRY_VERIFY(showsHome());
        QVERIFY(QMetaObject::invokeMethod(P(m).Timer1, "timeout"));  // the periodic reload
        QVERIFY(finished.wait(30000));
        QTRY_VERIFY(showsHome());
        QCOMPARE(requests->seen, QStringList());

        // A page the user went to, and back; then Home from there.
        pane->Navigate(server.Url("/news"));
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(pane).contains(QStringLiteral("page /news")), 30000);
        P(m).ToolButton1->click();  // back
        QTRY_VERIFY_WITH_TIMEOUT(showsHome(), 30000);
        P(m).ToolButton2->click();  // forward
        QTRY_VERIFY_WITH_TIMEOUT(PreviewText(pane).contains(QStringLiteral("page /news")), 30000);
        P(m).ToolButton4->click();  // home
        QTRY_VERIFY_WITH_TIMEOUT(showsHome(), 30000);
        // Only the page the user went to was asked of the network (its icon included).
        QVERIFY(requests->seen.contains(server.Url("/news")));
        for (const QString& url : requests->seen) QVERIFY2(url.startsWith(server.Url("/")), qPrintable(url));
        pane->View()->page()->profile()->setUrlRequestInterceptor(nullptr);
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
