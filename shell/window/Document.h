// The page the window holds: its bytes, whether they are saved, the questions before they are
// thrown away, and saving them.
#pragma once

#include <string>

#include "core/base/Outcome.h"

class QWidget;

namespace korvane {

class CodeEditor;

class Document {
public:
    // Shows the page in `editor`; the questions are asked over `window`.
    Document(CodeEditor& editor, QWidget& window) : m_editor(editor), m_window(window) {}

    // Empties the code view, so that the memory of the old page is free before a new one is built.
    void Clear();
    // Holds `page` (Shift_JIS) and shows it in the code view; it is unsaved.
    void SetPage(std::string page);
    // The page as it stands: the bytes held since SetPage, or the code view's text once the user
    // has edited it (read once after each edit).
    const std::string& Page();
    // The code view's text changed: the page is unsaved, and the code view's text is the page.
    void Edited();

    // Whether the page was saved since it last changed.
    bool CodeSaved() const { return m_saved; }
    // Whether the code view holds unsaved content: anything above 0x20.
    bool HasUnsavedCode() const;
    // Writes the page to `path` (replaced whole or not at all); the page counts as saved after.
    // Fails with the write's message, and nothing is shown. A file that another program holds
    // is not waited for: the failure's error is then EBUSY.
    Outcome Save(const std::string& path);
    // Asked when Save found the file held by another program (`message`, Shift_JIS): true when
    // the user wants to try again, false when the save is given up.
    bool AskRetry(const std::string& message);

    // Asked before a new page replaces unsaved code: true when it may go.
    bool ConfirmDiscard();
    enum class CloseAnswer { Discard, Save, Stay };
    // Asked before the window closes with unsaved code.
    CloseAnswer AskBeforeClose();

private:
    CodeEditor& m_editor;
    QWidget& m_window;
    std::string m_page;
    bool m_pageCurrent = false;  // m_page is the code view's text
    bool m_loading = false;      // SetPage is filling the code view
    bool m_saved = false;
};

}  // namespace korvane
