// The Qt edge of the codec and the editor's byte codec: any bytes survive a trip through the editor.
#include <QtTest>
#include <random>

#include "shell/editor/CodeEditor.h"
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
        bytes += std::string("\0x\0", 3);
        CodeEditor edit;
        edit.SetPage(bytes);
        QCOMPARE(edit.Page(), bytes);
        QCOMPARE(FromQString(ToQString(bytes)), bytes);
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
            {"lead byte before a line break", "\x82\r\n\x82", "\x82\r\n\x82"},
            {"empty", "", ""},
        };
        for (const Case& c : cases) {
            CodeEditor edit;
            edit.SetPage(c.page);
            QVERIFY2(edit.Page() == c.back, c.name);
        }
    }

    // The editor's one-pass UTF-8 codec gives what the QString codec gives, on random bytes
    // (line breaks, lead bytes before low bytes, escapes) and random editor text.
    void utf8CodecMatchesTheTextCodec() {
        std::mt19937 rng(12);
        const unsigned char pageBytes[] = {'\r', '\n', '<', 'a', '@', 0x7F, 0x81, 0x82, 0x9F, 0xA0, 0xB1, 0xE0, 0xED, 0xFA, 0xFC, 0xFD, 0xFF, 0x00, 0x40, 0x5C};
        const char* const pieces[] = {"a", "\n", "\r", "\t", "\xE8\xA1\xA8", "\xEF\x9E\x80", "\xEF\x9F\xBF", "\xE2\x80\xA8",
                                      "\xE2\x80\xA9", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE3\x81", "\x80", "\xFF", "\xEF\xBD\xB1"};
        for (int round = 0; round < 300; ++round) {
            std::string page;
            std::string text;
            const int length = static_cast<int>(rng() % 40);
            for (int i = 0; i < length; ++i) {
                page += static_cast<char>(pageBytes[rng() % sizeof pageBytes]);
                text += pieces[rng() % std::size(pieces)];
            }
            QCOMPARE(EditorUtf8FromPage(page), EditorTextFromPage(page).toUtf8());
            QCOMPARE(PageFromEditorUtf8(text), PageFromEditorText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
        }
    }
};

QTEST_MAIN(QtTextTest)
#include "QtTextTest.moc"
