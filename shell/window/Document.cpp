#include "shell/window/Document.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "core/io/AtomicFile.h"
#include "shell/editor/CodeEditor.h"
#include "shell/text/QtText.h"

namespace korvane {

void Document::Clear() {
    m_editor.SetPage({});
    m_page = std::string();
    m_pageCurrent = true;
}

void Document::SetPage(std::string page) {
    m_page = std::move(page);
    // The code view's change notice comes while it is being filled; the page it announces is
    // the one held here, so it stays current.
    m_loading = true;
    m_editor.SetPage(m_page);
    m_loading = false;
    m_pageCurrent = true;
}

const std::string& Document::Page() {
    if (!m_pageCurrent) {
        m_page = m_editor.Page();
        m_pageCurrent = true;
    }
    return m_page;
}

void Document::Edited() {
    m_saved = false;
    if (m_loading) return;
    // The code view's text is the page from now on; the old bytes are not kept beside it.
    m_pageCurrent = false;
    m_page = std::string();
}

bool Document::HasUnsavedCode() const {
    if (m_saved) return false;
    // Anything above 0x20 is content: a full-width space is, a line break is not.
    // In the editor's UTF-8 a byte above 0x20 is such a character or part of one.
    const std::string_view text = m_editor.Utf8();
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20; });
}

Outcome Document::Save(const std::string& path) {
    Outcome saved = WriteFileAtomically(path, Page());
    if (saved.ok()) m_saved = true;
    return saved;
}

bool Document::AskRetry(const std::string& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("korvane"), ToQString(message),
                    QMessageBox::Retry | QMessageBox::Cancel, &m_window);
    box.setObjectName(QStringLiteral("RetryQuestion"));
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Retry;
}

bool Document::ConfirmDiscard() {
    if (!HasUnsavedCode()) return true;
    QMessageBox box(QMessageBox::Warning, Ui("警告"),
                    Ui("保存されていないHTMLコードがあります。\n破棄して新しいデータで制作しますか？"), QMessageBox::NoButton, &m_window);
    box.setObjectName(QStringLiteral("DiscardQuestion"));
    QPushButton* yes = box.addButton(Ui("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(Ui("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Only Yes throws the code away; dismissing the question keeps it.
    return box.clickedButton() == yes;
}

Document::CloseAnswer Document::AskBeforeClose() {
    if (!HasUnsavedCode()) return CloseAnswer::Discard;
    QMessageBox box(QMessageBox::NoIcon, Ui("終了処理"), Ui("HTMLコードが保存されていません。\n保存してから終了しますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &m_window);
    box.setObjectName(QStringLiteral("ExitQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::No) return CloseAnswer::Discard;
    if (answer == QMessageBox::Yes) return CloseAnswer::Save;
    return CloseAnswer::Stay;
}

}  // namespace korvane
