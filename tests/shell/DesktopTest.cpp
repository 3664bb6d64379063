// What the installed desktop program adds: Qt's standard texts in Japanese, the font dialog's
// colour label, the program's icon and the information pane's offline page.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "shell/app/Application.h"
#include "shell/resources/Resources.h"
#include "shell/text/QtText.h"
#include "shell/window/FontColorDialog.h"

using namespace korvane;

class DesktopTest : public QObject {
    Q_OBJECT
private slots:
    // The exit question is a Yes/No/Cancel box of Qt's standard buttons: they read in Japanese
    // whatever the locale is (the test runs with LANG=C.UTF-8).
    void StandardButtonsReadInJapanese() {
        QMessageBox box(QMessageBox::NoIcon, Ui("終了処理"), Ui("HTMLコードが保存されていません。"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        const std::pair<QMessageBox::StandardButton, const char*> cases[] = {
            {QMessageBox::Yes, "はい(&Y)"}, {QMessageBox::No, "いいえ(&N)"}, {QMessageBox::Cancel, "キャンセル"}};
        for (auto [button, text] : cases) QCOMPARE(box.button(button)->text(), Ui(text));
    }

    void InstallingTwiceKeepsOneTranslator() {
        QVERIFY(InstallJapaneseTranslations(*qApp));
        QCOMPARE(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    }

    void ColourLabelMnemonicGoesToTheColourList() {
        FontColorDialog dialog;
        QLabel* label = nullptr;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->text() == Ui("色(&C):")) label = l;
        QVERIFY(label);
        QCOMPARE(label->buddy(), dialog.findChild<QComboBox*>(QStringLiteral("ColorBox")));
    }

    void DesktopIconHasEverySize() {
        const QIcon icon = DesktopIcon();
        QCOMPARE(icon.availableSizes().size(), 8);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
            QVERIFY(!icon.pixmap(size).toImage().isNull());
        }
        QVERIFY(QFile::exists(QStringLiteral(":/korvane/icons/korvane.svg")));
        QVERIFY(!qApp->windowIcon().isNull());
    }

    void OfflinePageNamesTheSettingsFile() {
        const QString page = OfflinePage(QStringLiteral("/home/a&b/.config/korvane/<k>.INI"));
        QVERIFY(page.contains(Ui("4999行")));
        QVERIFY(page.contains(
            QStringLiteral("<code id=\"settings-path\">/home/a&amp;b/.config/korvane/&lt;k&gt;.INI</code>")));
        QVERIFY(!page.contains(QStringLiteral("%SETTINGS%")));
    }
};

int main(int argc, char** argv) {
    KorvaneApplication app(argc, argv);
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopTest.moc"
