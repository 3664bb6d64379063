// The code view: a plain editor made for pages of tens of megabytes (Scintilla in UTF-8, no
// colouring, no margins) that takes and gives the program's Shift_JIS page bytes.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QPointer>
#include <string>
#include <string_view>

class QMenu;

namespace korvane {

class CodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);
    ~CodeEditor() override;

    // Selects the whole text, as Scintilla does, without copying it for the X11 primary
    // selection until the text changes.
    void selectAll(bool select = true) override;

    // Replaces the text with the page `sjis` (any bytes, see EditorCodec.h), puts the caret at
    // the start and forgets the undo history, as opening a document does. Changed() fires.
    void SetPage(std::string_view sjis);
    // The text as page bytes: every line break CR LF, every byte that came in kept.
    std::string Page() const;
    // The text as the editor holds it (UTF-8, one LF a line break); valid until the next change.
    std::string_view Utf8() const;
    bool IsEmpty() const;

    // The text takes the widget's font (setFont): name, size in points or pixels, weight,
    // italic, underline and strike-out; the tab stops follow it (eight average character widths).
    void SetTextColour(const QColor& colour);
    QColor TextColour() const { return m_textColour; }
    // The distance between tab stops in pixels.
    int TabStopWidth() const;

    // The right-click menu, in Japanese with the wording of the window's Edit menu: Undo, Redo,
    // Cut, Copy, Paste, Delete and Select all, each enabled when it can act now. The caller owns
    // it; a right click shows it at the pointer.
    QMenu* CreateContextMenu(QWidget* parent = nullptr);

signals:
    // The text is about to change (typing, editing commands, undo, SetPage); use this, not
    // textChanged(), which this editor does not send.
    void Changed();

protected:
    // Says that the editor takes input-method text: Scintilla leaves Qt::ImEnabled unanswered,
    // which Qt reads as "no input method here", so a Japanese input method never composed in it.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The text Copy, Cut, a drag and every selection (the X11 primary selection) hand out, kept
    // as the editor's UTF-8 bytes until someone reads it.
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    // Text this editor handed out is pasted back as those bytes, without a round trip through Qt's text.
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    void ApplyStyle();
    void KeepStrikeOut(int position, int modification, int length);
    void MatchPlainEditKeys();
    // Copies the text offered by the last Select all, which is about to change.
    void KeepSelectedText();

    QColor m_textColour = Qt::black;
    QPointer<QMimeData> m_selectionText;  // offered by Select all, not yet copied
};

}  // namespace korvane
