// The Qt edge of the codec and the editor's byte codec: any bytes survive a trip through the editor.
#include <QPlainTextEdit>
#include <QtTest>

#include "shell/text/EditorCodec.h"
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

    // A page goes into the editor and comes back with every line break as CR LF and every byte kept.
    void pageRoundTripThroughTheEditor() {
        struct Case {
            const char* name;
            std::string page;
            std::string back;
        };
        const std::string odd("\x80\xA0\xFD\x81\xED\x40", 6);  // no valid characters, and an NEC duplicate
        const Case cases[] = {
            {"crlf", "a\r\nb\r\n", "a\r\nb\r\n"},
            {"lone lf and cr", "a\nb\rc", "a\r\nb\r\nc"},
            {"cr cr lf", "a\r\r\nb", "a\r\n\r\nb"},
            {"japanese and odd bytes", Sjis("表\r\n") + odd + "\r\n", Sjis("表\r\n") + odd + "\r\n"},
            {"empty", "", ""},
        };
        for (const Case& c : cases) {
            QPlainTextEdit edit;
            edit.setPlainText(EditorTextFromPage(c.page));
            QCOMPARE(PageFromEditorText(edit.document()->toRawText()), c.back);
        }
    }
};

QTEST_MAIN(QtTextTest)
#include "QtTextTest.moc"
