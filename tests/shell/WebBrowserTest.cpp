// The browser control: documents from memory (character set, size, scripts), navigation history,
// the download and focus notifications, and the control's own visibility.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QImage>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

#include "shell/text/QtText.h"
#include "support/LeakCheck.h"
#include "support/MenuCaptions.h"
#include "support/PageServer.h"
#include "shell/browser/WebBrowser.h"
#include "core/text/Cp932.h"

using namespace korvane;
using korvane::test::Captions;
using korvane::test::PageServer;

namespace {

constexpr int kLoadTimeout = 30000;

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A page as the document writer heads it: Shift_JIS with the meta declaration and CR LF.
QByteArray SjisPage(const std::string& bodyUtf8) {
    return Bytes(Sjis("<html>\r\n<head>\r\n"
                      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">\r\n"
                      "<title>doc</title>\r\n</head>\r\n<body>" +
                      bodyUtf8 + "</body>\r\n</html>\r\n"));
}

// Loads `html` and waits for the load to end; false when it failed or took too long.
bool LoadAndWait(WebBrowser& browser, const QByteArray& html) {
    QSignalSpy finished(browser.View()->page(), &QWebEnginePage::loadFinished);
    browser.LoadDocument(html);
    if (!finished.wait(kLoadTimeout)) return false;
    return finished.takeFirst().at(0).toBool();
}

bool NavigateAndWait(WebBrowser& browser, const QString& url) {
    QSignalSpy finished(browser.View()->page(), &QWebEnginePage::loadFinished);
    browser.Navigate(url);
    return finished.wait(kLoadTimeout) && finished.takeFirst().at(0).toBool();
}

// The text of the page shown, as the engine renders it (needs no script in the page).
QString PlainText(WebBrowser& browser) {
    auto result = std::make_shared<std::optional<QString>>();
    browser.View()->page()->toPlainText([result](const QString& text) { *result = text; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, kLoadTimeout)) return QStringLiteral("<no answer>");
    return result->value();
}

// The last state the control reported for forward and back.
struct CommandStates {
    explicit CommandStates(WebBrowser& browser) {
        QObject::connect(&browser, &WebBrowser::CommandStateChange, &browser, [this](int command, bool enable) {
            if (command == BrowserCommand::Forward) forward = enable;
            if (command == BrowserCommand::Back) back = enable;
        });
    }
    std::optional<bool> forward;
    std::optional<bool> back;
};

// The browser's right-click menu while it is shown, or null.
QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible() && menu->objectName() == "BrowserContextMenu")
            return menu;
    return nullptr;
}

// Chooses `item` of a menu made for the browser's state now.
void Choose(WebBrowser& browser, const char* item) {
    std::unique_ptr<QMenu> menu(browser.CreateContextMenu());
    auto* action = menu->findChild<QAction*>(QString::fromLatin1(item));
    QVERIFY2(action && action->isEnabled(), item);
    action->trigger();
}

// Runs the event loop for `ms` milliseconds; false as soon as `bad` holds.
bool NeverWithinMs(int ms, const std::function<bool()>& bad) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (bad()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return !bad();
}

}  // namespace

class WebBrowserTest : public QObject {
    Q_OBJECT
private slots:
    void documentTakesItsCharacterSetFromItsMeta_data() {
        QTest::addColumn<bool>("scripts");
        QTest::newRow("preview") << false;
        QTest::newRow("pane") << true;
    }
    void documentTakesItsCharacterSetFromItsMeta() {
        QFETCH(bool, scripts);
        WebBrowser browser(scripts);
        browser.resize(400, 300);
        browser.show();
        // ソ and 表 end in the byte 0x5C, ｱ is a single-byte kana, ① an NEC extension.
        QVERIFY(LoadAndWait(browser, SjisPage("表ソ能ｱ① abc")));
        QCOMPARE(PlainText(browser).trimmed(), Ui("表ソ能ｱ① abc"));
    }

    void nextDocumentReplacesTheFormer() {
        WebBrowser browser(false);
        browser.show();
        CommandStates states(browser);
        QVERIFY(NavigateAndWait(browser, QStringLiteral("about:blank")));
        QVERIFY(LoadAndWait(browser, SjisPage("一つ目")));
        QVERIFY(LoadAndWait(browser, SjisPage("二つ目")));
        QCOMPARE(PlainText(browser).trimmed(), Ui("二つ目"));
        // The older documents are gone, so there is no step back to them.
        QCOMPARE(states.back, std::optional<bool>(false));
        QCOMPARE(states.forward, std::optional<bool>(false));
        QVERIFY(!browser.View()->history()->canGoBack());
        // A reload shows the current document again.
        QSignalSpy finished(browser.View()->page(), &QWebEnginePage::loadFinished);
        browser.Refresh();
        QVERIFY(finished.wait(kLoadTimeout));
        QVERIFY(finished.first().at(0).toBool());
        QCOMPARE(PlainText(browser).trimmed(), Ui("二つ目"));
    }

    void aViewLeftOnAnOlderDocumentShowsTheCurrentOneAgain() {
        // A click that a busy renderer handles late can cancel the load of the next document
        // and leave the view on the one before it, whose bytes are gone.
        WebBrowser browser(false);
        browser.show();
        QVERIFY(LoadAndWait(browser, SjisPage("一つ目")));
        const QUrl older = browser.View()->url();
        browser.LoadDocument(SjisPage("二つ目"));
        browser.View()->setUrl(older);  // the late navigation, which takes the place of the load
        QTRY_COMPARE_WITH_TIMEOUT(PlainText(browser).trimmed(), Ui("二つ目"), kLoadTimeout);
        QVERIFY(browser.View()->url() != older);
    }

    void documentOverTwoMegabytesArrivesWhole() {
        constexpr int kRows = 100000;
        std::string rows;
        for (int i = 0; i < kRows; ++i) rows += "<tr><td>セル" + std::to_string(i) + "</td></tr>\r\n";
        const QByteArray html = SjisPage("<table>\r\n" + rows + "</table>最後");
        QVERIFY(html.size() > 2 * 1024 * 1024);
        WebBrowser browser(false);
        browser.show();
        QVERIFY(LoadAndWait(browser, html));
        const QString text = PlainText(browser);
        QCOMPARE(text.count(Ui("セル")), kRows);
        QVERIFY(text.contains(Ui("セル%1").arg(kRows - 1)));
        QVERIFY(text.trimmed().endsWith(Ui("最後")));
    }

    void scriptsRunOnlyWhereAllowed_data() {
        QTest::addColumn<bool>("scripts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preview runs none") << false << QStringLiteral("inline:no load:no");
        QTest::newRow("pane runs them") << true << QStringLiteral("inline:yes load:yes");
    }
    void scriptsRunOnlyWhereAllowed() {
        QFETCH(bool, scripts);
        QFETCH(QString, expected);
        WebBrowser browser(scripts);
        browser.show();
        const QByteArray html = SjisPage(
            "<body onload=\"document.getElementById('b').textContent='yes'\">"
            "inline:<span id=a>no</span> load:<span id=b>no</span>"
            "<script>document.getElementById('a').textContent='yes'</script>");
        QVERIFY(LoadAndWait(browser, html));
        // The onload handler runs before the load is reported finished.
        QCOMPARE(PlainText(browser).simplified(), expected);
    }

    void thePreviewShowsNothingOfThisMachine() {
        // Marker files that a page's cells may point to: a green page and a green picture.
        QTemporaryDir dir;
        const QString markerPage = dir.filePath("marker.html"), markerPicture = dir.filePath("marker.png");
        {
            QFile page(markerPage);
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("<html><body style=\"background:#00ff00\">KORVANE-MARKER</body></html>");
            QImage green(64, 64, QImage::Format_RGB32);
            green.fill(QColor(0, 255, 0));
            QVERIFY(green.save(markerPicture));
        }
        const std::string file = QUrl::fromLocalFile(markerPage).toString().toStdString();
        const std::string picture = QUrl::fromLocalFile(markerPicture).toString().toStdString();
        PageServer server;
        const std::string local = server.Url("/refresh").toStdString();
        struct Case {
            const char* name;
            std::string body;
        };
        const Case cases[] = {
            {"refresh to a file", "<meta http-equiv=\"refresh\" content=\"0;url=" + file + "\">cells"},
            {"refresh to this machine's server", "<meta http-equiv=\"refresh\" content=\"0;url=" + local + "\">cells"},
            {"refresh to the web", "<meta http-equiv=\"refresh\" content=\"0;url=http://192.0.2.1/\">cells"},
            {"frame of a file", "<iframe src=\"" + file + "\" style=\"width:300px;height:200px\"></iframe>cells"},
            {"picture of a file", "<img src=\"" + picture + "\" style=\"width:64px;height:64px\">cells"},
        };
        // The network, through the application's proxy, which the engine reads as it starts.
        PageServer network;
        const PageServer::AsProxy proxy(network);
        WebBrowser browser(false);
        browser.resize(500, 400);
        browser.show();
        // Green on the screen: the marker page or picture is shown.
        auto greenShown = [&] {
            const QImage shot = browser.View()->grab().toImage();
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4)
                    if (shot.pixelColor(x, y) == QColor(0, 255, 0)) return true;
            return false;
        };
        // The test can see a frame: one the page holds itself is shown.
        QVERIFY(LoadAndWait(browser, SjisPage("<iframe src=\"data:text/html,<body style='background:%2300ff00'>\"></iframe>")));
        QTRY_VERIFY_WITH_TIMEOUT(greenShown(), kLoadTimeout);
        for (const Case& c : cases) {
            QVERIFY2(LoadAndWait(browser, SjisPage(c.body)), c.name);
            const QUrl document = browser.View()->url();
            // The faults act at once or not at all; this long, the view must keep the document.
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 1500) {
                QVERIFY2(browser.View()->url() == document, c.name);
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            QVERIFY2(browser.View()->url() == document, c.name);
            QVERIFY2(PlainText(browser).contains("cells"), c.name);
            QVERIFY2(!greenShown(), c.name);
            QVERIFY2(server.requests == 0, c.name);
        }

        // A link the user clicks goes to the network, never to this machine: its addresses,
        // its names and a name that resolves to one of them (the host's own name), however a
        // cell writes them. A server on every address of this machine counts what reaches it.
        PageServer everywhere(QHostAddress::Any);
        const QString port = QString::number(everywhere.Port());
        QStringList targets = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("[::1]"),
                               QStringLiteral("[::ffff:127.0.0.1]"), QStringLiteral("2130706433"), QStringLiteral("0x7f.1"),
                               QStringLiteral("0.0.0.0"), QStringLiteral("[::]"), QStringLiteral("localhost"),
                               QStringLiteral("LocalHost."), QStringLiteral("korvane.localhost"),
                               QHostInfo::localHostName()};
        for (const QHostAddress& own : QNetworkInterface::allAddresses())
            if (!own.isLoopback() && own.scopeId().isEmpty())
                targets << (own.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + own.toString() + QLatin1Char(']')
                                                                             : own.toString());
        // A name of /etc/hosts that stands for this machine (as Debian's ip6-localhost does).
        QFile hosts(QStringLiteral("/etc/hosts"));
        (void)hosts.open(QIODevice::ReadOnly);
        for (const QString& line : QString::fromLatin1(hosts.readAll()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() < 2 || fields[0].startsWith(QLatin1Char('#')) || !QHostAddress(fields[0]).isLoopback()) continue;
            for (const QString& name : fields.mid(1))
                if (!name.contains(QLatin1String("localhost")) && !targets.contains(name)) targets << name;
        }
        // The surface that takes the clicks: the engine makes a new one for a page of another site.
        const auto click = [&browser] {
            QWidget* surface = browser.View()->focusProxy();
            if (!surface) return;
            QTest::mouseMove(surface, surface->rect().center());
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        };
        // Each link lies over the whole preview, clicked in its middle; a link to the network
        // after it shows that the clicks arrive, and the proxy that the network's requests
        // still leave.
        for (const QString& host : targets) {
            const QByteArray link = ("http://" + host + ":" + port + "/machine").toUtf8();
            QVERIFY(LoadAndWait(browser, SjisPage("<a href=\"" + link.toStdString() +
                                                  "\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">x</a>")));
            const QUrl document = browser.View()->url();
            for (int i = 0; i < 3; ++i) {
                click();
                QTest::qWait(100);
            }
            const int before = network.requests;
            QVERIFY(LoadAndWait(browser, SjisPage("<a href=\"" + PageServer::NetworkUrl("/clicked").toStdString() +
                                                  "\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">x</a>")));
            QVERIFY2(QTest::qWaitFor(
                [&] {
                    if (browser.View()->url().path() == QStringLiteral("/clicked")) return true;
                    // The first clicks may come before the page is drawn and go nowhere.
                    click();
                    return QTest::qWaitFor([&] { return browser.View()->url().path() == QStringLiteral("/clicked"); }, 3000);
                },
                kLoadTimeout),
                qPrintable(host + QLatin1Char(' ') + browser.View()->url().toString() + QLatin1Char(' ') + QString::number(network.requests)));
            QTRY_VERIFY_WITH_TIMEOUT(PlainText(browser).contains("page /clicked"), kLoadTimeout);
            QVERIFY2(network.requests > before, qPrintable(host));
            QVERIFY2(everywhere.requests == 0, qPrintable(host));
            QVERIFY2(document.scheme() == QStringLiteral("korvane-doc"), qPrintable(host));
        }
        // A page of the network that sends the click on to this machine (a redirect) is stopped
        // there too.
        network.redirect = ("http://127.0.0.1:" + port + "/machine").toUtf8();
        QVERIFY(LoadAndWait(browser, SjisPage("<a href=\"" + PageServer::NetworkUrl("/redirect").toStdString() +
                                              "\" style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">x</a>")));
        const int before = network.requests;
        QVERIFY(QTest::qWaitFor(
            [&] {
                click();
                return QTest::qWaitFor([&] { return network.requests > before; }, 3000);
            },
            kLoadTimeout));
        QVERIFY(NeverWithinMs(2000, [&] { return everywhere.requests > 0 || browser.View()->url().path() == QStringLiteral("/machine"); }));
        QCOMPARE(server.requests, 0);
    }

    void historyReportsBackAndForward() {
        PageServer server;
        WebBrowser browser(true);
        browser.show();
        CommandStates states(browser);
        // Steps that are not possible do nothing.
        browser.GoBack();
        browser.GoForward();
        QVERIFY(NavigateAndWait(browser, server.Url("/one")));
        QCOMPARE(states.back, std::optional<bool>(false));
        QCOMPARE(states.forward, std::optional<bool>(false));
        QVERIFY(NavigateAndWait(browser, server.Url("/two")));
        QCOMPARE(states.back, std::optional<bool>(true));
        QCOMPARE(states.forward, std::optional<bool>(false));

        QSignalSpy finished(browser.View()->page(), &QWebEnginePage::loadFinished);
        browser.GoBack();
        QVERIFY(finished.wait(kLoadTimeout));
        QTRY_COMPARE(browser.View()->url().path(), QStringLiteral("/one"));
        QCOMPARE(states.back, std::optional<bool>(false));
        QCOMPARE(states.forward, std::optional<bool>(true));

        finished.clear();
        browser.GoForward();
        QVERIFY(finished.wait(kLoadTimeout));
        QCOMPARE(browser.View()->url().path(), QStringLiteral("/two"));
        QCOMPARE(states.back, std::optional<bool>(true));
        QCOMPARE(states.forward, std::optional<bool>(false));
        QCOMPARE(PlainText(browser).trimmed(), QStringLiteral("page /two"));
    }

    // A right click on the page shows the program's menu in Japanese, with nothing that saves
    // the page or shows its source; each item acts, in the preview as in the pane.
    void rightClickMenuIsJapaneseAndEveryItemActs_data() {
        QTest::addColumn<bool>("scripts");
        QTest::newRow("preview") << false;
        QTest::newRow("pane") << true;
    }
    void rightClickMenuIsJapaneseAndEveryItemActs() {
        QFETCH(bool, scripts);
        PageServer server;
        // The link goes to the network (the server as the proxy): the preview follows no link
        // to this machine.
        const PageServer::AsProxy proxy(server);
        WebBrowser browser(scripts);
        browser.resize(400, 300);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        // A document whose whole page is a link, which the user follows: the preview goes
        // nowhere else by itself.
        const QByteArray doc = "<html><body style=\"margin:0\"><a href=\"" + PageServer::NetworkUrl("/one").toLatin1() +
                               "\" style=\"position:fixed;left:0;top:0;width:100%;height:100%\">link</a></body></html>";
        QVERIFY(LoadAndWait(browser, doc));
        QWidget* page = browser.View()->focusProxy();
        QVERIFY(page);
        QSignalSpy finished(browser.View()->page(), &QWebEnginePage::loadFinished);
        // The first clicks may come before the page is drawn and go nowhere.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (browser.View()->url().path() == QStringLiteral("/one")) return true;
                QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
                return finished.wait(500) && browser.View()->url().path() == QStringLiteral("/one");
            },
            kLoadTimeout));
        QTRY_VERIFY(browser.View()->history()->canGoBack());

        // The engine asks for the menu after it has handled the click itself.
        // The new page takes input once it is drawn.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTest::mouseClick(page, Qt::RightButton, Qt::NoModifier, QPoint(200, 150));
                return QTest::qWaitFor([] { return ShownMenu() != nullptr; }, 1000);
            },
            kLoadTimeout));
        QStringList enabled;
        // The preview's page is the code's: there is nothing to reload.
        const QStringList captions = scripts ? QStringList({Ui("戻る(&B)"), Ui("進む(&F)"), Ui("再読込(&R)"), Ui("コピー(&C)"), Ui("全て選択(&A)")})
                                             : QStringList({Ui("戻る(&B)"), Ui("進む(&F)"), Ui("コピー(&C)"), Ui("全て選択(&A)")});
        QCOMPARE(Captions(*ShownMenu(), &enabled), captions);
        QCOMPARE(enabled, scripts ? QStringList({"Back", "Reload", "SelectAll"}) : QStringList({"Back", "SelectAll"}));
        ShownMenu()->close();

        // Select all, then copy: the page's text reaches the clipboard.
        QApplication::clipboard()->clear();
        Choose(browser, "SelectAll");
        QTRY_VERIFY_WITH_TIMEOUT(browser.View()->hasSelection(), kLoadTimeout);
        Choose(browser, "Copy");
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text().trimmed(), QStringLiteral("page /one"), kLoadTimeout);

        finished.clear();
        Choose(browser, "Back");
        QVERIFY(finished.wait(kLoadTimeout));
        QTRY_COMPARE(PlainText(browser).trimmed(), QStringLiteral("link"));
        if (scripts) {
            // The pane goes wherever it is sent: forward, and a reload that asks the server again.
            QVERIFY(NavigateAndWait(browser, server.Url("/two")));
            QVERIFY(NavigateAndWait(browser, server.Url("/three")));
            finished.clear();
            Choose(browser, "Back");
            QVERIFY(finished.wait(kLoadTimeout));
            finished.clear();
            Choose(browser, "Forward");
            QVERIFY(finished.wait(kLoadTimeout));
            QTRY_COMPARE(browser.View()->url().path(), QStringLiteral("/three"));
            const int before = server.requests;
            finished.clear();
            Choose(browser, "Reload");
            QVERIFY(finished.wait(kLoadTimeout));
            QVERIFY(finished.first().at(0).toBool());
            QCOMPARE(server.requests, before + 1);
        }

        // On a link, its address can be copied.
        const QUrl link(QStringLiteral("https://example.org/a/b?q=1"));
        std::unique_ptr<QMenu> menu(browser.CreateContextMenu(link));
        QVERIFY(Captions(*menu).contains(Ui("リンクのアドレスをコピー(&L)")));
        menu->findChild<QAction*>(QStringLiteral("CopyLink"))->trigger();
        QTRY_COMPARE(QApplication::clipboard()->text(), link.toString());
        QCOMPARE(QApplication::clipboard()->mimeData()->urls(), QList<QUrl>({link}));
    }

    void downloadBeginsAndCompletes() {
        PageServer server;
        QStringList events;
        WebBrowser browser(true);
        browser.show();
        connect(&browser, &WebBrowser::DownloadBegin, this, [&] { events << "begin"; });
        connect(&browser, &WebBrowser::DownloadComplete, this, [&] { events << "complete"; });
        QVERIFY(NavigateAndWait(browser, server.Url("/page")));
        QCOMPARE(events, QStringList({"begin", "complete"}));

        events.clear();
        QSignalSpy finished(browser.View()->page(), &QWebEnginePage::loadFinished);
        browser.Refresh();
        QVERIFY(finished.wait(kLoadTimeout));
        QCOMPARE(events, QStringList({"begin", "complete"}));

        // A load cut short by the next one: begins and completes still pair up, and the last word
        // is a completion, so a listener never waits forever.
        events.clear();
        browser.Navigate(server.Url("/held"));
        QTRY_COMPARE(events, QStringList({"begin"}));
        browser.Navigate(server.Url("/b"));
        QTRY_VERIFY_WITH_TIMEOUT(browser.View()->url().path() == "/b" && events.size() >= 2 &&
                                     events.last() == "complete" && !browser.View()->page()->isLoading(),
                                 kLoadTimeout);
        QCOMPARE(events.count("begin"), events.count("complete"));
    }

    void focusEntersAndLeaves() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        auto* browser = new WebBrowser(true, &window);
        layout->addWidget(edit);
        layout->addWidget(browser);
        window.resize(500, 300);
        window.show();
        // The virtual display runs no window manager: the window asks for the focus itself.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(LoadAndWait(*browser, SjisPage("<p>focus</p>")));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        QSignalSpy entered(browser, &WebBrowser::Enter);
        QSignalSpy left(browser, &WebBrowser::Exit);
        browser->setFocus();
        QTRY_COMPARE(entered.count(), 1);
        QCOMPARE(left.count(), 0);
        // Moving about inside the control is no new entry.
        browser->View()->setFocus();
        QCOMPARE(entered.count(), 1);

        edit->setFocus();
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(entered.count(), 1);
    }

    void visibilityIsTheControlsOwn() {
        QWidget host;
        auto* browser = new WebBrowser(false, &host);
        host.show();
        QVERIFY(browser->BrowserVisible());
        QVERIFY(browser->View()->isVisible());
        browser->SetBrowserVisible(false);
        QVERIFY(!browser->BrowserVisible());
        QVERIFY(!browser->View()->isVisible());
        QVERIFY(browser->isVisible());
        // Hiding the host does not change the control's own flag, and showing it again keeps
        // the control hidden.
        host.hide();
        QVERIFY(!browser->BrowserVisible());
        host.show();
        QVERIFY(!browser->View()->isVisible());
        browser->SetBrowserVisible(true);
        QVERIFY(browser->BrowserVisible());
        QVERIFY(browser->View()->isVisible());
        host.hide();
        QVERIFY(browser->BrowserVisible());
    }
};

int main(int argc, char** argv) {
    // The document scheme must be known before the application starts.
    WebBrowser::InitializeBeforeApplication();
    korvane::test::KeepSoftwareRendererLoaded();
    QApplication app(argc, argv);
    WebBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WebBrowserTest.moc"
