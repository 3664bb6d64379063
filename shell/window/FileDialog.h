// The program's Open and Save dialogs: Qt's own file dialog, whose columns fit their captions.
#pragma once

#include <QFileDialog>

namespace korvane {

// Qt sizes the detail view's columns for English samples ("128.88 GB", "mp3Folder") and keeps
// what it stored from an earlier run; the Japanese captions, and a larger font, need more. Each
// time the dialog shows, every visible column is made at least as wide as its caption, sort mark
// and margins; wider ones stay.
class FileDialog : public QFileDialog {
public:
    explicit FileDialog(QWidget* parent) : QFileDialog(parent) { setOption(QFileDialog::DontUseNativeDialog); }

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace korvane
