// The format settings dialog "書式設定": chooses the table's look before every conversion.
#pragma once

#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>

#include "format/TableFormat.h"

class QLineEdit;

namespace korvane {

class TF_Property : public QDialog {
    Q_OBJECT
public:
    explicit TF_Property(QWidget* parent = nullptr);

    korvane::TableFormat TableFormat;  // the record the writer reads after OK
    int PendingResult = 0;             // 0 none yet, 1 OK, 99 Cancel

    // Shows the dialog modally: 1 after OK, 99 after Cancel.
    int ShowModal();

    void LoadDefaults();
    void StoreSettings();
    void ShowColorSample(QLineEdit* edit);

    // The colour picker; tests replace it. Gets the starting colour, returns the pick or nothing.
    std::function<std::optional<QColor>(const QColor& initial)> PickColor;
};

}  // namespace korvane
