// Keeps the caret off the invisible mark that follows a character decoded from a second code
// (see Cp932.h), so that the character and its mark move and are deleted as one.
#pragma once

#include <QObject>

class QsciScintilla;

namespace korvane {

class SecondCodeMarks : public QObject {
    Q_OBJECT
public:
    // Listens to `editor`'s keys and caret; owned by the editor.
    explicit SecondCodeMarks(QsciScintilla* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the UTF-8 text at byte `position` starts with a mark.
    bool MarkAt(long position) const;
    // Moves a caret that stands between a character and its mark past the mark.
    void StepOverMark();

    QsciScintilla* m_editor;
};

}  // namespace korvane
