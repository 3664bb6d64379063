// The application object: title, font substitutes, and the error box for escaping exceptions.
#pragma once

#include <QApplication>

namespace korvane {

// Maps the program's Japanese font names to fonts installed on Linux (IPA fonts).
void InstallFontSubstitutes();

// Shows `text` in the application's error box (caption "korvane").
void ShowErrorBox(QWidget* parent, const QString& text);

class KorvaneApplication : public QApplication {
public:
    KorvaneApplication(int& argc, char** argv);
    // An exception escaping an event handler is shown in the error box and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvane
