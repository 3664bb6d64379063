// The Qt edge of the codec and the editor's byte codec: any bytes survive a trip through the editor.
#include <QtTest>
#include <iconv.h>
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

    // Every double-byte code of code page 932, and bytes of no character, as the code view
    // shows them and saves them: each code shows as the character glibc's CP932 reads (a
    // second code of a character with the invisible mark of its block), the text after it in
    // step, and every page comes back byte for byte.
    void everyCodeShowsItsCharacterAndSavesBack() {
        iconv_t toUtf16 = ::iconv_open("UTF-16LE", "CP932");
        iconv_t fromUtf16 = ::iconv_open("CP932", "UTF-16LE");
        QVERIFY(toUtf16 != reinterpret_cast<iconv_t>(-1) && fromUtf16 != reinterpret_cast<iconv_t>(-1));
        auto convert = [](iconv_t cd, std::string in) {
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char out[16];
            char* inPtr = in.data();
            char* outPtr = out;
            std::size_t inLeft = in.size(), outLeft = sizeof out;
            if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return std::string();
            return std::string(out, sizeof out - outLeft);
        };
        auto escape = [](unsigned char b) { return QString(QChar(static_cast<char16_t>(kEscapeBase + b))); };
        auto markOf = [](unsigned lead) {
            return QString(QChar(lead == 0x87 ? kNecRowMark : lead == 0xED || lead == 0xEE ? kNecSelectedMark
                                : lead >= 0xFA && lead <= 0xFC ? kIbmMark : u'?'));
        };
        const QString after = QStringLiteral(u"あ");  // what follows each code, read in step

        struct Case {
            std::string page;
            QString shown;
        };
        std::vector<Case> cases;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
                const std::string utf16 = convert(toUtf16, code);
                QString shown;
                if (!utf16.empty()) {
                    shown = QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.data()), static_cast<qsizetype>(utf16.size() / 2));
                    if (convert(fromUtf16, utf16) != code) shown += markOf(lead);
                } else if (trail >= 0x80) {
                    shown = escape(static_cast<unsigned char>(lead)) + escape(static_cast<unsigned char>(trail));
                } else {
                    shown = escape(static_cast<unsigned char>(lead)) + QChar(static_cast<char16_t>(trail));
                }
                cases.push_back({code + "\x82\xA0", shown + after});
            }
        }
        ::iconv_close(toUtf16);
        ::iconv_close(fromUtf16);
        QCOMPARE(cases.size(), std::size_t{60 * 188});
        const Case stray[] = {
            {"\x80\xA0\xFD\xFE\xFF", escape(0x80) + escape(0xA0) + escape(0xFD) + escape(0xFE) + escape(0xFF)},
            {"a\x81", "a" + escape(0x81)},                                    // a lead byte at the end
            {"\x82\r\n\x82", escape(0x82) + "\n" + escape(0x82)},             // and before a line break
            {"\x88,\x88\x7F", escape(0x88) + "," + escape(0x88) + "\x7F"},    // before bytes that are no trail byte
            {"\xEE\xFD\x8B\xB4", escape(0xEE) + escape(0xFD) + QStringLiteral(u"橋")},
            {"\xB1\xDF", QStringLiteral(u"ｱﾟ")},                              // half-width kana are no lead bytes
            {std::string("\x81\0\x81", 3), escape(0x81) + QChar(0) + escape(0x81)},
        };
        cases.insert(cases.end(), std::begin(stray), std::end(stray));

        std::string whole;
        QString wholeShown;
        int wrong = 0;
        for (const Case& c : cases) {
            const QString text = EditorTextFromPage(c.page);
            const QByteArray utf8 = EditorUtf8FromPage(c.page);
            const bool ok = text == c.shown && utf8 == c.shown.toUtf8() && PageFromEditorText(text) == c.page &&
                            PageFromEditorUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))) == c.page;
            if (!ok && ++wrong <= 10) {
                qWarning("%s shows \"%s\" (wanted \"%s\") and saves %s", QByteArray::fromStdString(c.page).toHex(' ').constData(),
                         qPrintable(text), qPrintable(c.shown), QByteArray::fromStdString(PageFromEditorText(text)).toHex(' ').constData());
            }
            whole += c.page + "\r\n";
            wholeShown += c.shown + "\n";
        }
        QCOMPARE(wrong, 0);
        // The code view itself, all of it as one page.
        CodeEditor edit;
        edit.SetPage(whole);
        QCOMPARE(QString::fromUtf8(edit.Utf8().data(), static_cast<qsizetype>(edit.Utf8().size())), wholeShown);
        QCOMPARE(edit.Page(), whole);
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
