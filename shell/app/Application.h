// The application object: title, font substitutes, Qt's Japanese texts, and the error box for
// escaping exceptions.
#pragma once

#include <QApplication>

namespace korvane {

// Maps the program's Japanese font names to fonts installed on Linux (IPA fonts).
void InstallFontSubstitutes();

// Installs Qt's own Japanese translations (qtbase_ja.qm from Qt's translations folder), whatever
// the system locale is, so standard buttons and the file, colour and font dialogs read in
// Japanese like the rest of the program. False, and the English texts stay, when the file is
// missing (Debian's qt6-translations-l10n not installed). Once per application.
bool InstallJapaneseTranslations(QApplication& app);

// For root, before anything reads the environment's folders: root writes its settings, Qt's
// own (QtProject.conf) and the caches only under its own home, never into a folder another
// user could change (`sudo -E korvane` keeps the user's HOME). HOME becomes root's home from
// the password database, and XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and
// XDG_STATE_HOME are dropped (they then follow HOME), each unless root alone can change every
// folder of its path (each is root's, and no one else may write it or it is sticky). Nothing
// for another user.
void KeepRootInItsOwnHome();

// Shows `text` in the application's error box (caption "korvane").
void ShowErrorBox(QWidget* parent, const QString& text);

class KorvaneApplication : public QApplication {
public:
    KorvaneApplication(int& argc, char** argv);
    // An exception escaping an event handler is shown in the error box and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvane
