// The program's Open and Save dialogs: Qt's own file dialog, whose columns fit their captions
// and their cells.
#pragma once

#include <QFileDialog>

class QTimer;

namespace korvane {

// Qt sizes the detail view's columns for English samples ("128.88 GB", "mp3Folder") and keeps
// what it stored from an earlier run; the Japanese captions and cells ("27 バイト", a date with
// its time), and a larger font, need more. Each time the dialog shows, every visible column is
// made at least as wide as its caption, sort mark and margins, and the size, type and date
// columns as wide as their cells in sight too, also as the folder's entries arrive (the dialog
// reads a folder in the background) and as the list scrolls; wider ones stay. The name column keeps its width for long names,
// and a column the user has sized stays as sized until the dialog shows again.
class FileDialog : public QFileDialog {
public:
    explicit FileDialog(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitColumns();
    void WatchEntries();

    QTimer* m_fit = nullptr;    // gathers the model's many small changes into one fit
    bool m_watching = false;    // the model and header are connected
    bool m_fitting = false;     // a resize is the dialog's own, not the user's
    bool m_userSized = false;   // the user sized a column since the dialog showed
};

}  // namespace korvane
