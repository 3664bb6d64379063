#include "shell/format/U_property.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <initializer_list>
#include <iterator>

#include "core/base/Limits.h"
#include "shell/text/QtText.h"

namespace korvane {

namespace {

const char* const kBorderSizeRange = "枠線のサイズは0から30です。";
const char* const kSizeRange = "サイズは0から30です。";
const char* const kSizeEmpty = "空白です。\n枠線のサイズは0から30を入力してください。";

QFont PixelFont(const char* family) {
    QFont font(Ui(family));
    font.setPixelSize(12);
    return font;
}

template <typename W>
W* Place(W* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* label = new QLabel(Ui(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int y, int width, int height) {
    auto* button = Place(new QPushButton(Ui(caption), parent), name, x, y, width, height);
    // No button is the dialog's default: Enter presses a button only while it has the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

}  // namespace

TF_Property::TF_Property(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Property"));
    setWindowTitle(Ui("書式設定"));
    // A fixed frame with a close button only; the close button asks, OK or Cancel decide.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(351, 253);
    setFont(PixelFont("ＭＳ Ｐゴシック"));
    const QFont colorFont = PixelFont("ＭＳ ゴシック");

    auto colorEdit = [&](const char* name, int y) {
        auto* edit = Place(new QLineEdit(this), name, 139, y, 61, 20);
        edit->setReadOnly(true);
        edit->setFont(colorFont);
        return edit;
    };
    auto sizeEdit = [&](const char* name, int y) { return Place(new SizeEdit(this), name, 139, y, 45, 20); };
    auto upDown = [&](SizeEdit* edit, const char* name, int y) {
        return Place(new UpDown(edit, kMinBoxSize, kMaxBoxSize, 1, this), name, 184, y, 16, 20);
    };

    // Created in tab order: the labels and the arrows take no focus.
    Label1 = MakeLabel(this, "Label1", "ページのバックカラー", 8, 20);
    Edit1 = colorEdit("Edit1", 17);
    Button2 = MakeButton(this, "Button2", "参照", 206, 17, 41, 20);
    Label2 = MakeLabel(this, "Label2", "表　枠線のサイズ", 8, 48);
    Edit2 = sizeEdit("Edit2", 43);
    UpDown1 = upDown(Edit2, "UpDown1", 43);
    Label4 = MakeLabel(this, "Label4", "明るい枠線", 28, 76);
    Edit4 = colorEdit("Edit4", 70);
    Button5 = MakeButton(this, "Button5", "参照", 206, 70, 41, 20);
    Label5 = MakeLabel(this, "Label5", "暗い枠線", 28, 102);
    Edit5 = colorEdit("Edit5", 96);
    Button6 = MakeButton(this, "Button6", "参照", 206, 96, 41, 20);
    Label6 = MakeLabel(this, "Label6", "バックカラー", 28, 128);
    Edit6 = colorEdit("Edit6", 122);
    Button7 = MakeButton(this, "Button7", "参照", 206, 122, 41, 20);
    Label7 = MakeLabel(this, "Label7", "配置", 28, 154);
    ComboBox1 = Place(new QComboBox(this), "ComboBox1", 139, 150, 61, 20);
    ComboBox1->setEditable(true);
    // Typed text is only shown; it never becomes an item of the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems({Ui("右"), Ui("左"), Ui("中央")});
    ComboBox1->setCurrentIndex(2);
    Label8 = MakeLabel(this, "Label8", "セル内のスペース", 28, 180);
    Edit7 = sizeEdit("Edit7", 177);
    UpDown2 = upDown(Edit7, "UpDown2", 177);
    Label9 = MakeLabel(this, "Label9", "セル間のスペース", 28, 206);
    Edit8 = sizeEdit("Edit8", 203);
    UpDown3 = upDown(Edit8, "UpDown3", 203);
    CheckBox1 = Place(new QCheckBox(Ui("隣接する枠線を重ねる"), this), "CheckBox1", 28, 229, 140, 17);
    CheckBox1->setLayoutDirection(Qt::RightToLeft);  // caption on the left of the box
    Button4 = MakeButton(this, "Button4", "O K", 282, 20, 61, 21);
    Button9 = MakeButton(this, "Button9", "キャンセル", 282, 61, 61, 21);
    // Kept out of the user's reach: hidden and disabled.
    Button1 = MakeButton(this, "Button1", "適　用", 282, 108, 61, 21);
    Button3 = MakeButton(this, "Button3", "デフォルト", 282, 150, 61, 21);
    for (QPushButton* hidden : {Button1, Button3}) {
        hidden->setEnabled(false);
        hidden->setVisible(false);
    }
    Edit2->setText(QStringLiteral("1"));
    Edit7->setText(QStringLiteral("1"));
    Edit8->setText(QStringLiteral("1"));

    QWidget* tabOrder[] = {Edit1, Button2, Edit2, Edit4, Button5, Edit5, Button6, Edit6,
                           Button7, ComboBox1, Edit7, Edit8, CheckBox1, Button4, Button9};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setObjectName(QStringLiteral("ColorDialog1"));
    PickColor = [this](const QColor& initial) -> std::optional<QColor> {
        ColorDialog1->setCurrentColor(initial);
        if (ColorDialog1->exec() != QDialog::Accepted) return std::nullopt;
        return ColorDialog1->selectedColor();
    };

    for (QObject* watched : std::initializer_list<QObject*>{Edit1, Edit2, Edit4, Edit5, Edit6, ComboBox1, Edit7, Edit8,
                                                            CheckBox1, Button2, Button5, Button6, Button7, Button4, Button9,
                                                            ComboBox1->lineEdit()})
        watched->installEventFilter(this);

    connect(Button2, &QPushButton::clicked, this, &TF_Property::Button2Click);
    connect(Button5, &QPushButton::clicked, this, &TF_Property::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TF_Property::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TF_Property::Button7Click);
    connect(Edit2, &QLineEdit::textChanged, this, &TF_Property::Edit2Change);
    connect(Edit7, &QLineEdit::textChanged, this, &TF_Property::Edit7Change);
    connect(Edit8, &QLineEdit::textChanged, this, &TF_Property::Edit8Change);
    connect(Edit2, &SizeEdit::Exited, this, &TF_Property::Edit2Exit);
    connect(Edit7, &SizeEdit::Exited, this, &TF_Property::Edit7Exit);
    connect(Edit8, &SizeEdit::Exited, this, &TF_Property::Edit8Exit);
    connect(Button4, &QPushButton::clicked, this, &TF_Property::Button4Click);
    connect(Button9, &QPushButton::clicked, this, &TF_Property::Button9Click);
    connect(Button1, &QPushButton::clicked, this, &TF_Property::StoreSettings);
    connect(Button3, &QPushButton::clicked, this, &TF_Property::LoadDefaults);
}

int TF_Property::ShowModal() { return exec(); }

void TF_Property::LoadDefaults() {
    const korvane::TableFormat defaults = korvane::TableFormat::Defaults();
    m_format.PageBgColor = defaults.PageBgColor;
    Edit1->setText(ToQString(m_format.PageBgColor));
    ShowColorSample(Edit1);
    m_format.BorderSize = defaults.BorderSize;
    Edit2->setText(ToQString(m_format.BorderSize));
    m_format.LightBorderColor = defaults.LightBorderColor;
    Edit4->setText(ToQString(m_format.LightBorderColor));
    ShowColorSample(Edit4);
    m_format.DarkBorderColor = defaults.DarkBorderColor;
    Edit5->setText(ToQString(m_format.DarkBorderColor));
    ShowColorSample(Edit5);
    m_format.TableBgColor = defaults.TableBgColor;
    Edit6->setText(ToQString(m_format.TableBgColor));
    ShowColorSample(Edit6);
    m_format.TableAlign = defaults.TableAlign;
    ComboBox1->setCurrentIndex(static_cast<int>(m_format.TableAlign));
    // Selecting the item that is already current leaves typed text in the box; show the item.
    ComboBox1->setEditText(ComboBox1->itemText(static_cast<int>(m_format.TableAlign)));
    m_format.CellPadding = defaults.CellPadding;
    Edit7->setText(ToQString(m_format.CellPadding));
    m_format.CellSpacing = defaults.CellSpacing;
    Edit8->setText(ToQString(m_format.CellSpacing));
    m_format.CollapseBorders = defaults.CollapseBorders;
    CheckBox1->setChecked(m_format.CollapseBorders);
}

void TF_Property::StoreSettings() {
    m_format.PageBgColor = FromQString(Edit1->text());
    m_format.BorderSize = FromQString(Edit2->text());
    m_format.LightBorderColor = FromQString(Edit4->text());
    m_format.DarkBorderColor = FromQString(Edit5->text());
    m_format.TableBgColor = FromQString(Edit6->text());
    // The box's text is the choice: typed text that names no item leaves nothing selected (-1).
    m_format.TableAlign = static_cast<TableAlignment>(ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_format.CellPadding = FromQString(Edit7->text());
    m_format.CellSpacing = FromQString(Edit8->text());
    m_format.CollapseBorders = CheckBox1->isChecked();
}

void TF_Property::ShowColorSample(QLineEdit* edit) {
    const ParsedColor color = ColorFromHtmlText(FromQString(edit->text()));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, QColor(color.value & 0xFF, color.value >> 8 & 0xFF, color.value >> 16 & 0xFF));
    palette.setColor(QPalette::Text, color.sum > 380 ? QColor(Qt::black) : QColor(Qt::white));
    edit->setPalette(palette);
}

void TF_Property::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window system's show (restoring the window) is no new showing of the dialog.
    if (!event->spontaneous()) FormShow();
}

void TF_Property::closeEvent(QCloseEvent* event) {
    FormClose();
    // The close button, Alt+F4 and the system menu come here with nothing chosen yet.
    if (PendingResult == DialogResult::None) {
        event->ignore();
        return;
    }
    event->accept();
    done(PendingResult);
}

bool TF_Property::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == Edit2) return Edit2KeyPress(key);
        if (watched == Edit7) return Edit7KeyPress(key);
        if (watched == Edit8) return Edit8KeyPress(key);
        // Edit1KeyPress, Edit4KeyPress, Edit5KeyPress, Edit6KeyPress, ComboBox1KeyPress,
        // CheckBox1KeyPress: Enter moves on, every other key is the control's own.
        if (watched == Edit1 || watched == Edit4 || watched == Edit5 || watched == Edit6 || watched == ComboBox1 ||
            watched == ComboBox1->lineEdit() || watched == CheckBox1)
            return EnterMovesOn(key);
        if (auto* button = qobject_cast<QPushButton*>(watched); button && IsEnter(key)) {
            button->click();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // This press moved the focus out of an empty size field, which took it back and showed a
        // message meanwhile: the press must not go on to push a button or open the list, nor
        // leave a button held down waiting for a release.
        if (m_swallowPress) {
            m_swallowPress = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Property::FormShow() {
    PendingResult = DialogResult::None;
    LoadDefaults();
    Button4->setFocus();
}

void TF_Property::Button2Click() { ChooseColor(Edit1); }
void TF_Property::Button5Click() { ChooseColor(Edit4); }
void TF_Property::Button6Click() { ChooseColor(Edit5); }
void TF_Property::Button7Click() { ChooseColor(Edit6); }

bool TF_Property::Edit2KeyPress(QKeyEvent* key) { return SizeKeyPress(UpDown1, key); }
bool TF_Property::Edit7KeyPress(QKeyEvent* key) { return SizeKeyPress(UpDown2, key); }
bool TF_Property::Edit8KeyPress(QKeyEvent* key) { return SizeKeyPress(UpDown3, key); }

void TF_Property::Edit2Change() { RangeCheck(Edit2, kBorderSizeRange); }
void TF_Property::Edit7Change() { RangeCheck(Edit7, kSizeRange); }
void TF_Property::Edit8Change() { RangeCheck(Edit8, kSizeRange); }

void TF_Property::Edit2Exit() { EmptyCheck(Edit2); }
void TF_Property::Edit7Exit() { EmptyCheck(Edit7); }
void TF_Property::Edit8Exit() { EmptyCheck(Edit8); }

void TF_Property::Button4Click() {
    StoreSettings();
    PendingResult = DialogResult::Ok;
    close();
}

void TF_Property::Button9Click() {
    PendingResult = DialogResult::Cancel;
    close();
}

void TF_Property::FormClose() { setResult(PendingResult); }

void TF_Property::ChooseColor(QLineEdit* edit) {
    const std::optional<QColor> picked = PickColor ? PickColor(m_lastColor) : std::nullopt;
    if (!picked || !picked->isValid()) return;
    const QColor rgb = picked->toRgb();
    m_lastColor = rgb;
    const ColorValue value = static_cast<ColorValue>(rgb.blue()) << 16 | static_cast<ColorValue>(rgb.green()) << 8 |
                             static_cast<ColorValue>(rgb.red());
    edit->setText(ToQString(ColorToHtmlText(value)));
    ShowColorSample(edit);
}

bool TF_Property::SizeKeyPress(UpDown* upDown, QKeyEvent* key) {
    const int code = key->key();
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (IsEnter(key)) return EnterMovesOn(key);
    switch (code) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;  // focus navigation, handled by the window
    case Qt::Key_Backspace:
        return modifiers & Qt::ControlModifier;  // Ctrl+Backspace types a delete character
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrow keys step the size, as the arrows beside the field do.
        upDown->Step(code == Qt::Key_Up ? +1 : -1);
        return true;
    default:
        break;
    }
    // Other keys without a character of their own (Delete, Home, End, Left, Right, Shift+Insert,
    // Ctrl+Insert) keep their editing meaning; pasted text is filtered by the edit itself.
    if (code >= Qt::Key_Escape) return false;
    // Alt with a key is a shortcut of the window, not typing.
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)) return false;
    // Ctrl with a letter types a control character (Ctrl+V, Ctrl+C, Ctrl+X...): swallowed.
    if (modifiers & Qt::ControlModifier) return true;
    const QString text = key->text();
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') return false;
    return true;
}

bool TF_Property::EnterMovesOn(QKeyEvent* key) {
    if (!IsEnter(key)) return false;
    focusNextChild();  // exactly as Tab moves it, leaving the field through its exit check
    return true;
}

void TF_Property::RangeCheck(SizeEdit* edit, const char* message) {
    const QString text = edit->text();
    if (text.isEmpty()) return;
    // The edit holds digits only; a long number is capped rather than allowed to overflow.
    int value = 0;
    for (QChar c : text) value = std::min(value * 10 + (c.unicode() - u'0'), 1000);
    if (value <= kMaxBoxSize) return;
    ShowMessage(Ui(message));
    edit->setText(QStringLiteral("1"));
}

void TF_Property::EmptyCheck(SizeEdit* edit) {
    if (!edit->text().isEmpty()) return;
    edit->setFocus(Qt::OtherFocusReason);
    ShowMessage(Ui(kSizeEmpty));
    // A mouse press that moved the focus away is still on its way to its target.
    m_swallowPress = true;
    QTimer::singleShot(0, this, [this] { m_swallowPress = false; });
}

void TF_Property::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("korvane"), text, QMessageBox::Ok, this);
    box.exec();
}

}  // namespace korvane
