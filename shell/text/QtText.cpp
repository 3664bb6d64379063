/*
 * Both directions hand UTF-16 units to the codec in Cp932.h, which does all the mapping.
 */
#include "shell/text/QtText.h"

#include "core/text/Cp932.h"

namespace korvane {

QString ToQString(std::string_view sjis) {
    std::u16string u = DecodeForEditor(sjis);
    // The explicit length keeps any NUL characters inside the text.
    return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& text) {
    return EncodeFromEditor(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// ToQString reads Shift_JIS, so the literal is converted to that first.
QString Ui(const char* utf8) { return ToQString(Sjis(utf8)); }

QFont ProgramFont(const char* utf8Name) {
    QFont font(Ui(utf8Name));
    // Pixels, unlike points, do not scale with the screen's DPI.
    font.setPixelSize(12);
    return font;
}

}  // namespace korvane
