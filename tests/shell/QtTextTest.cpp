// The Qt edge of the codec: any bytes survive a trip through a QString and a text editor.
#include <QPlainTextEdit>
#include <QtTest>

#include "shell/text/QtText.h"
#include "core/text/Cp932.h"

using namespace korvane;

class QtTextTest : public QObject {
    Q_OBJECT
private slots:
    void bytesSurviveTheEditor() {
        std::string bytes;
        for (int b = 0x80; b < 0x100; ++b) bytes += {static_cast<char>(b), 'a', static_cast<char>(b), static_cast<char>(0x40 + b % 0x80)};
        bytes += Sjis("表ソ①髙");
        QPlainTextEdit edit;
        edit.setPlainText(ToQString(bytes));
        QCOMPARE(FromQString(edit.toPlainText()), bytes);
    }
};

QTEST_MAIN(QtTextTest)
#include "QtTextTest.moc"
