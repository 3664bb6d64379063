// The format settings dialog "書式設定": chooses the table's look before every conversion.
#pragma once

#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>

#include "shell/format/SizeEdit.h"
#include "core/page/TableFormat.h"

class QCheckBox;
class QColorDialog;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

// The dialog's results, as ShowModal returns them and PendingResult holds them.
namespace DialogResult {
constexpr int None = 0;     // nothing chosen yet
constexpr int Ok = 1;
constexpr int Cancel = 99;
}  // namespace DialogResult

class TF_Property : public QDialog {
    Q_OBJECT
public:
    explicit TF_Property(QWidget* parent = nullptr);

    // The record the writer reads after OK.
    const korvane::TableFormat& Format() const { return m_format; }
    int PendingResult = DialogResult::None;

    // Shows the dialog modally: DialogResult::Ok or DialogResult::Cancel.
    int ShowModal();

    // Writes the defaults into the record and into the controls, field by field.
    void LoadDefaults();
    // Copies the controls into the record exactly as they stand.
    void StoreSettings();
    // Paints a colour edit in the colour its text names, with black or white text over it.
    void ShowColorSample(QLineEdit* edit);

    // The colour picker; tests replace it. Gets the starting colour, returns the pick or nothing.
    std::function<std::optional<QColor>(const QColor& initial)> PickColor;

    // Neither Esc nor any other rejection ends the dialog: only OK and Cancel do.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void Button2Click();  // 参照 of the page background colour
    void Button5Click();  // 参照 of the light border colour
    void Button6Click();  // 参照 of the dark border colour
    void Button7Click();  // 参照 of the table background colour
    bool Edit2KeyPress(QKeyEvent* key);  // border size: digits and Backspace only; true swallows
    bool Edit7KeyPress(QKeyEvent* key);  // cell padding: the same
    bool Edit8KeyPress(QKeyEvent* key);  // cell spacing: the same
    void Edit2Change();   // border size out of 0..30: message, back to "1"
    void Edit7Change();   // cell padding out of range: the same
    void Edit8Change();   // cell spacing out of range: the same
    void Edit2Exit();     // border size left empty: focus back, message
    void Edit7Exit();     // cell padding left empty: the same
    void Edit8Exit();     // cell spacing left empty: the same
    void Button4Click();  // O K
    void Button9Click();  // キャンセル
    void FormClose();

    korvane::TableFormat m_format;

    void ChooseColor(QLineEdit* edit);
    bool SizeKeyPress(UpDown* upDown, QKeyEvent* key);
    bool EnterMovesOn(QKeyEvent* key);
    void RangeCheck(SizeEdit* edit, const char* message);
    void EmptyCheck(SizeEdit* edit);
    void ShowMessage(const QString& text);

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button2;
    QLabel* Label2;
    SizeEdit* Edit2;
    UpDown* UpDown1;
    QLabel* Label4;
    QLineEdit* Edit4;
    QPushButton* Button5;
    QLabel* Label5;
    QLineEdit* Edit5;
    QPushButton* Button6;
    QLabel* Label6;
    QLineEdit* Edit6;
    QPushButton* Button7;
    QLabel* Label7;
    QComboBox* ComboBox1;
    QLabel* Label8;
    SizeEdit* Edit7;
    UpDown* UpDown2;
    QLabel* Label9;
    SizeEdit* Edit8;
    UpDown* UpDown3;
    QCheckBox* CheckBox1;
    QPushButton* Button4;
    QPushButton* Button9;
    QPushButton* Button1;
    QPushButton* Button3;
    QColorDialog* ColorDialog1;

    QColor m_lastColor = Qt::black;  // where the picker starts: the colour last confirmed
    bool m_swallowPress = false;     // the mouse press that moved the focus out of an empty size field
};

}  // namespace korvane
