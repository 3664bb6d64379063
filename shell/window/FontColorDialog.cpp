/*
 * Joins Qt's font chooser, a colour list and one pair of OK and Cancel buttons in a single dialog.
 * A font family that is not installed is swapped for its match on the way in, and CurrentFont
 * reverses the swap. The list keeps each colour as item data, the value that both SetColor and
 * Color work with.
 */
#include "shell/window/FontColorDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "shell/text/QtText.h"

namespace korvane {

namespace {
struct NamedColor {
    const char* name;
    QRgb rgb;
};
// The sixteen colours a text colour is picked from.
const NamedColor kColors[] = {
    {"黒", 0x000000}, {"栗色", 0x800000}, {"緑", 0x008000}, {"オリーブ", 0x808000},
    {"濃紺", 0x000080}, {"紫", 0x800080}, {"青緑", 0x008080}, {"灰色", 0x808080},
    {"銀色", 0xC0C0C0}, {"赤", 0xFF0000}, {"ライム", 0x00FF00}, {"黄", 0xFFFF00},
    {"青", 0x0000FF}, {"赤紫", 0xFF00FF}, {"水色", 0x00FFFF}, {"白", 0xFFFFFF},
};
}  // namespace

FontColorDialog::FontColorDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(Ui("フォント"));
    m_fonts = new QFontDialog(this);
    m_fonts->setObjectName(QStringLiteral("FontChooser"));
    // The chooser's own buttons are left out because this dialog supplies them, and Qt's
    // non-native version is needed since a platform dialog cannot sit in a layout.
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // A QFontDialog is a window by default; as a plain widget it is laid out inside this one.
    m_fonts->setWindowFlags(Qt::Widget);
    m_colors = new QComboBox(this);
    m_colors->setObjectName(QStringLiteral("ColorBox"));
    for (const NamedColor& c : kColors) {
        QPixmap swatch(16, 16);
        // QColor takes a QRgb as opaque whatever its top byte, so the table's 0x000000 is solid
        // black.
        swatch.fill(QColor(c.rgb));
        m_colors->addItem(QIcon(swatch), Ui(c.name), QColor(c.rgb));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* colorRow = new QHBoxLayout;
    // The label's mnemonic moves to the colour list; without a buddy it would show a literal "&".
    auto* colorLabel = new QLabel(Ui("色(&C):"), this);
    colorLabel->setBuddy(m_colors);
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(m_colors, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

void FontColorDialog::SetCurrentFont(const QFont& font) {
    // The program's Japanese font names stand for installed fonts: the chooser lists those.
    m_requestedFamily = font.family();
    QFont shown = font;
    if (!QFontDatabase::hasFamily(font.family())) shown.setFamily(QFontInfo(font).family());
    m_shownFamily = shown.family();
    m_fonts->setCurrentFont(shown);
}

QFont FontColorDialog::CurrentFont() const {
    QFont f = m_fonts->currentFont();
    // An unchanged family keeps the name it was given, so the settings keep it too.
    if (f.family() == m_shownFamily) f.setFamily(m_requestedFamily);
    return f;
}

void FontColorDialog::SetColor(const QColor& color) {
    // A colour outside the list gets an entry of its own: 0xFF8800 is first added as "#FF8800" at
    // index 16, and a second call with it finds that entry.
    int i = m_colors->findData(color);
    if (i < 0) {
        QPixmap swatch(16, 16);
        swatch.fill(color);
        m_colors->addItem(QIcon(swatch), color.name(QColor::HexRgb).toUpper(), color);
        i = m_colors->count() - 1;
    }
    m_colors->setCurrentIndex(i);
}

QColor FontColorDialog::Color() const { return m_colors->currentData().value<QColor>(); }

}  // namespace korvane
