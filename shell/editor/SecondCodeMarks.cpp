/*
 * Makes a character and the invisible mark behind it act as one unit in a Scintilla editor,
 * working on UTF-8 byte positions. The event filter sees key presses before the editor does: it
 * carries out Left and Right itself, takes Backspace and Delete where a mark is involved, and
 * passes other keys on. Caret moves made another way, such as clicks, are corrected afterwards
 * through the selection notice. Marks are looked up in the text each time, so edits leave nothing
 * here to update.
 */
#include "shell/editor/SecondCodeMarks.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>

#include "core/text/Cp932.h"

namespace korvane {

namespace {

// A mark in UTF-8: EF B8 then the low byte of U+FE0B, U+FE0C or U+FE0D.
constexpr long kMarkBytes = 3;

bool IsMarkThirdByte(unsigned char b) {
    // The last UTF-8 byte is 0x80 plus the low six bits: U+FE0B gives 0x0B, so 0x8B.
    return b == (0x80 | (kNecRowMark & 0x3F)) || b == (0x80 | (kNecSelectedMark & 0x3F)) ||
           b == (0x80 | (kIbmMark & 0x3F));
}

}  // namespace

SecondCodeMarks::SecondCodeMarks(QsciScintilla* editor) : QObject(editor), m_editor(editor) {
    editor->installEventFilter(this);
    // A click lands on either side of a mark, which is no wider than nothing.
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & QsciScintillaBase::SC_UPDATE_SELECTION) StepOverMark();
    });
}

bool SecondCodeMarks::MarkAt(long position) const {
    auto byte = [this](long at) {
        // A byte above 0x7F may come back negative; without the cast it would never equal 0xEF.
        return static_cast<unsigned char>(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(at)));
    };
    return position >= 0 && byte(position) == 0xEF && byte(position + 1) == 0xB8 && IsMarkThirdByte(byte(position + 2));
}

void SecondCodeMarks::StepOverMark() {
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (!MarkAt(caret)) return;
    const long anchor = m_editor->SendScintilla(QsciScintillaBase::SCI_GETANCHOR);
    // With a selection only the caret end moves, so the anchor and the selection survive.
    if (anchor == caret) m_editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret + kMarkBytes));
    else m_editor->SendScintilla(QsciScintillaBase::SCI_SETCURRENTPOS, static_cast<unsigned long>(caret + kMarkBytes));
}

bool SecondCodeMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_editor || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrows on the numeric keypad carry this flag and must work like the others.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return false;
    const bool extend = modifiers == Qt::ShiftModifier;
    const long caret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long anchor = m_editor->SendScintilla(QsciScintillaBase::SCI_GETANCHOR);
    auto send = [this](int message) { m_editor->SendScintilla(message); };
    switch (key->key()) {
    case Qt::Key_Left:
        // One step left from after a mark would stop between it and its character.
        send(extend ? QsciScintillaBase::SCI_CHARLEFTEXTEND : QsciScintillaBase::SCI_CHARLEFT);
        // With a character at 10 to 12 and its mark at 13 to 15, Left from 16 stops at 13, then
        // goes on to 10. StepOverMark would send it back to 16.
        if (MarkAt(m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)))
            send(extend ? QsciScintillaBase::SCI_CHARLEFTEXTEND : QsciScintillaBase::SCI_CHARLEFT);
        return true;
    case Qt::Key_Right:
        send(extend ? QsciScintillaBase::SCI_CHARRIGHTEXTEND : QsciScintillaBase::SCI_CHARRIGHT);
        StepOverMark();
        return true;
    case Qt::Key_Backspace:
        if (extend || m_editor->isReadOnly() || caret != anchor || caret < kMarkBytes || !MarkAt(caret - kMarkBytes)) return false;
        // The character goes with its mark, in one step of the undo history.
        send(QsciScintillaBase::SCI_BEGINUNDOACTION);
        send(QsciScintillaBase::SCI_DELETEBACK);
        send(QsciScintillaBase::SCI_DELETEBACK);
        send(QsciScintillaBase::SCI_ENDUNDOACTION);
        return true;
    case Qt::Key_Delete: {
        if (extend || m_editor->isReadOnly() || caret != anchor) return false;
        const long next = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(caret));
        if (next == caret || !MarkAt(next)) return false;
        // For a caret at 10 and next at 13 this removes 13 + 3 - 10 = 6 bytes, in a single undo
        // step without grouping.
        m_editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(caret), next + kMarkBytes - caret);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace korvane
