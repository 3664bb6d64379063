// The font dialog of the code editor: Qt's font chooser with a text colour, as users expect.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

class QComboBox;
class QFontDialog;

namespace korvane {

class FontColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontColorDialog(QWidget* parent = nullptr);

    void SetCurrentFont(const QFont& font);
    QFont CurrentFont() const;
    void SetColor(const QColor& color);
    QColor Color() const;

private:
    QFontDialog* m_fonts = nullptr;
    QComboBox* m_colors = nullptr;
    QString m_requestedFamily;
    QString m_shownFamily;
};

}  // namespace korvane
