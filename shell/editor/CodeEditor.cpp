#include "shell/editor/CodeEditor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "shell/editor/SecondCodeMarks.h"
#include "shell/text/EditorCodec.h"
#include "shell/text/QtText.h"

namespace korvane {

namespace {

// A menu item's caption with its key beside it, as the desktop writes the key.
QString WithKey(const char* utf8, const QKeySequence& key) {
    return Ui(utf8) + QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
}

// The indicator that draws strike-out, which Scintilla's styles lack.
constexpr int kStrikeIndicator = QsciScintillaBase::INDIC_CONTAINER;
constexpr int kChangeNotices = QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;

// Plain text that is converted for Qt when it is read, not when it is handed out: every
// selection is offered to other programs as the X11 primary selection, and Select all on a page
// of tens of megabytes would otherwise convert the whole page at once. Select all's text is not
// even copied until the editor's text is about to change (Keep).
class EditorMimeData : public QMimeData {
public:
    explicit EditorMimeData(const QByteArray& utf8) : m_utf8(utf8) {}
    // The text from `start` to `end` of `editor`, which calls Keep before its text changes.
    EditorMimeData(const CodeEditor* editor, long start, long end) : m_editor(editor), m_start(start), m_end(end) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    const QByteArray& Utf8() const {
        Keep();
        return m_utf8;
    }
    void Keep() const {
        if (!m_editor) return;
        const std::string_view text = m_editor->Utf8().substr(static_cast<std::size_t>(m_start),
                                                              static_cast<std::size_t>(m_end - m_start));
        m_utf8 = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        // As Scintilla hands out a selection: a NUL byte becomes a space.
        if (m_utf8.contains('\0')) m_utf8.replace('\0', ' ');
        m_editor = nullptr;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override {
        if (mimeType != QLatin1String("text/plain")) return {};
        return QString::fromUtf8(Utf8());
    }

private:
    mutable QByteArray m_utf8;
    mutable const CodeEditor* m_editor = nullptr;
    long m_start = 0, m_end = 0;
};

// Scintilla's accessible object counts the characters from the start of the text to the caret
// whenever the caret or the view changes: with the caret near the end of a page of tens of
// megabytes, Select all, Undo or a click there counts the whole page, and Qt builds a widget's
// accessible object whether or not an assistive tool listens. While none does, the code view's
// accessible object is a plain one; once accessibility is switched on, Scintilla's takes over.
class AccessibilityWatch : public QAccessible::ActivationObserver {
public:
    static AccessibilityWatch& Get() {
        static AccessibilityWatch* watch = [] {
            auto* w = new AccessibilityWatch;
            w->m_active = QAccessible::isActive();
            QAccessible::installFactory(&AccessibilityWatch::Factory);
            QAccessible::installActivationObserver(w);
            return w;
        }();
        return *watch;
    }

    void accessibilityActiveChanged(bool active) override {
        if (active == m_active) return;
        m_active = active;
        // The objects built before are dropped; the next one asked for is of the other kind.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!qobject_cast<CodeEditor*>(widget)) continue;
            if (QAccessibleInterface* built = QAccessible::queryAccessibleInterface(widget))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(built));
        }
    }

private:
    static QAccessibleInterface* Factory(const QString& className, QObject* object) {
        if (Get().m_active || className != QLatin1String(CodeEditor::staticMetaObject.className())) return nullptr;
        auto* widget = qobject_cast<QWidget*>(object);
        return widget ? new QAccessibleWidget(widget, QAccessible::EditableText) : nullptr;
    }

    bool m_active = false;

public:
    bool Active() const { return m_active; }
};

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QsciScintilla(parent) {
    AccessibilityWatch::Get();
    // UTF-8 holds every character of the page, the escapes of odd bytes included (they are
    // private-use characters), at one to three bytes each.
    SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
    // One LF a line break, as the codec gives the page; pasted line ends become LF too.
    SendScintilla(SCI_SETEOLMODE, static_cast<long>(SC_EOL_LF));
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1L);
    // A plain view: no margins beside the text, which starts four pixels from the edge.
    for (int margin = 0; margin < SendScintilla(SCI_GETMARGINS); ++margin) setMarginWidth(margin, 0);
    SendScintilla(SCI_SETMARGINLEFT, 0UL, 4L);
    setWrapMode(WrapNone);
    // The horizontal scroll bar reaches the widest line drawn so far.
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETTABINDENTS, 0L);
    SendScintilla(SCI_INDICSETSTYLE, static_cast<unsigned long>(kStrikeIndicator), static_cast<long>(INDIC_STRIKE));
    MatchPlainEditKeys();
    // Scintilla tells of a change before making it, and after it with the text, which this
    // widget copies and converts whole for assistive tools: megabytes on every paste, cut or
    // undo of a page. The notice before the change carries no text for a deletion and none of
    // the conversion, so it is the one asked for (the one after too when strike-out needs it).
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<long>(kChangeNotices));
    connect(this, &QsciScintillaBase::SCEN_CHANGE, this, &CodeEditor::Changed);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int modification, const char*, int length, int, int, int, int, int, int) {
                KeepSelectedText();
                KeepStrikeOut(position, modification, length);
            });
    m_textColour = palette().color(QPalette::Text);
    ApplyStyle();
    new SecondCodeMarks(this);
}

void CodeEditor::MatchPlainEditKeys() {
    // Keys that only Scintilla knows (line cut, duplicate, case change, overtype, zoom) do
    // nothing, as in a plain text edit; Home goes to the start of the line, not of its text.
    QsciCommandSet* commands = standardCommands();
    for (QsciCommand::Command c :
         {QsciCommand::LineDelete, QsciCommand::LineCut, QsciCommand::LineCopy, QsciCommand::LineTranspose,
          QsciCommand::LineDuplicate, QsciCommand::SelectionDuplicate, QsciCommand::SelectionLowerCase,
          QsciCommand::SelectionUpperCase, QsciCommand::EditToggleOvertype, QsciCommand::ZoomIn, QsciCommand::ZoomOut,
          QsciCommand::VCHome, QsciCommand::VCHomeExtend, QsciCommand::VCHomeRectExtend, QsciCommand::Backtab,
          QsciCommand::MoveSelectedLinesUp, QsciCommand::MoveSelectedLinesDown, QsciCommand::ReverseLines,
          QsciCommand::Formfeed}) {
        if (QsciCommand* command = commands->find(c)) {
            command->setKey(0);
            command->setAlternateKey(0);
        }
    }
    commands->find(QsciCommand::Home)->setKey(Qt::Key_Home);
    commands->find(QsciCommand::HomeExtend)->setKey(static_cast<int>(Qt::Key_Home) | static_cast<int>(Qt::ShiftModifier));
    commands->find(QsciCommand::HomeRectExtend)->setKey(0);
}

QVariant CodeEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return isEnabled() && !isReadOnly();
    return QsciScintilla::inputMethodQuery(query);
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    // Tab types a tab over the selection; Scintilla would indent the selected lines instead.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && !isReadOnly()) {
        SendScintilla(SCI_REPLACESEL, "\t");
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void CodeEditor::SetPage(std::string_view sjis) {
    const QByteArray utf8 = EditorUtf8FromPage(sjis);
    // The old text and the new one stay out of the undo history: Undo never brings back
    // another page, and a page of tens of megabytes is not copied there.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    SendScintilla(SCI_CLEARALL);
    // By length: the page may hold NUL bytes.
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    SendScintilla(SCI_GOTOPOS, 0L);
}

std::string_view CodeEditor::Utf8() const {
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length == 0) return {};
    const auto* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return {text, static_cast<std::size_t>(length)};
}

std::string CodeEditor::Page() const {
    return PageFromEditorUtf8(Utf8());
}

bool CodeEditor::IsEmpty() const { return SendScintilla(SCI_GETLENGTH) == 0; }

void CodeEditor::changeEvent(QEvent* event) {
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyStyle();
}

void CodeEditor::SetTextColour(const QColor& colour) {
    m_textColour = colour;
    ApplyStyle();
}

void CodeEditor::ApplyStyle() {
    const QFont f = font();
    // Scintilla takes the family as UTF-8 (Japanese names included) and the size in points.
    const QByteArray family = f.family().toUtf8();
    double points = f.pointSizeF();
    if (points <= 0) points = f.pixelSize() * 72.0 / std::max(1, logicalDpiY());
    SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(STYLE_DEFAULT), family.constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(STYLE_DEFAULT),
                  static_cast<long>(std::lround(points * static_cast<int>(SC_FONT_SIZE_MULTIPLIER))));
    // A negative weight is taken as Qt's own.
    SendScintilla(SCI_STYLESETWEIGHT, static_cast<unsigned long>(STYLE_DEFAULT), static_cast<long>(-f.weight()));
    SendScintilla(SCI_STYLESETITALIC, static_cast<unsigned long>(STYLE_DEFAULT), static_cast<long>(f.italic()));
    SendScintilla(SCI_STYLESETUNDERLINE, static_cast<unsigned long>(STYLE_DEFAULT), static_cast<long>(f.underline()));
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT), m_textColour);
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT), palette().color(QPalette::Base));
    // Every style (the text's style 0 among them) takes the default one.
    SendScintilla(SCI_STYLECLEARALL);
    SendScintilla(SCI_SETCARETFORE, m_textColour);
    SendScintilla(SCI_INDICSETFORE, static_cast<unsigned long>(kStrikeIndicator), m_textColour);
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<long>(kStrikeIndicator));
    const long length = SendScintilla(SCI_GETLENGTH);
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<long>(kChangeNotices | (f.strikeOut() ? SC_MOD_INSERTTEXT : 0)));
    if (f.strikeOut()) SendScintilla(SCI_INDICATORFILLRANGE, 0UL, length);
    else SendScintilla(SCI_INDICATORCLEARRANGE, 0UL, length);
    // Tab stops every eight average character widths; Scintilla counts them in spaces.
    const QFontMetricsF metrics(f);
    const double space = metrics.horizontalAdvance(QLatin1Char(' '));
    const long spaces = space > 0 ? std::max(1L, std::lround(8 * metrics.averageCharWidth() / space)) : 8L;
    SendScintilla(SCI_SETTABWIDTH, spaces);
}

void CodeEditor::KeepStrikeOut(int position, int modification, int length) {
    // Typed and pasted text is struck out like the rest.
    if (!(modification & SC_MOD_INSERTTEXT) || !font().strikeOut()) return;
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<long>(kStrikeIndicator));
    SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(position), static_cast<long>(length));
}

QMenu* CodeEditor::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("EditorContextMenu"));
    const bool writable = !isReadOnly();
    const bool selected = hasSelectedText();
    // An empty clipboard has no data at all under X11, and the editor must not be handed that.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool pastable = writable && clip && clip->hasText();
    const auto add = [this, menu](const QString& text, const char* name, bool enabled, void (CodeEditor::*act)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, act);
    };
    add(WithKey("元に戻す(&U)", QKeySequence::Undo), "Undo", writable && isUndoAvailable(), &CodeEditor::undo);
    add(WithKey("やり直し(&R)", QKeySequence(Qt::CTRL | Qt::Key_Y)), "Redo", writable && isRedoAvailable(), &CodeEditor::redo);
    menu->addSeparator();
    add(WithKey("切り取り(&T)", QKeySequence::Cut), "Cut", writable && selected, &CodeEditor::cut);
    add(WithKey("コピー(&C)", QKeySequence::Copy), "Copy", selected, &CodeEditor::copy);
    add(WithKey("貼り付け(&P)", QKeySequence::Paste), "Paste", pastable, &CodeEditor::paste);
    add(WithKey("削除(&L)", QKeySequence(Qt::Key_Delete)), "Delete", writable && selected, &CodeEditor::removeSelectedText);
    menu->addSeparator();
    QAction* all = menu->addAction(WithKey("全て選択(&A)", QKeySequence::SelectAll));
    all->setObjectName(QStringLiteral("SelectAll"));
    all->setEnabled(!IsEmpty());
    connect(all, &QAction::triggered, this, [this] { selectAll(true); });
    return menu;
}

CodeEditor::~CodeEditor() { KeepSelectedText(); }

void CodeEditor::KeepSelectedText() {
    if (auto* pending = static_cast<EditorMimeData*>(m_selectionText.data())) pending->Keep();
    m_selectionText = nullptr;
}

void CodeEditor::selectAll(bool select) {
    // Scintilla copies the whole text for the X11 primary selection as it selects it; here the
    // selection is set as Scintilla's Select all sets it (the caret at the start), and offers the
    // text that Keep copies before the next change. With an assistive tool listening, Scintilla
    // is left to tell it of the selection.
    const long length = SendScintilla(SCI_GETLENGTH);
    if (!select || length == 0 || AccessibilityWatch::Get().Active() || !QApplication::clipboard()->supportsSelection()) {
        QsciScintilla::selectAll(select);
        return;
    }
    KeepSelectedText();
    SendScintilla(SCI_CLEARSELECTIONS);
    SendScintilla(SCI_SETSELECTION, 0UL, length);
    auto* offered = new EditorMimeData(this, 0, length);
    m_selectionText = offered;
    QApplication::clipboard()->setMimeData(offered, QClipboard::Selection);
    emit QSCN_SELCHANGED(true);
}

QMimeData* CodeEditor::toMimeData(const QByteArray& text, bool rectangular) const {
    // A rectangular selection carries Scintilla's own mark beside the text.
    if (rectangular) return QsciScintilla::toMimeData(text, rectangular);
    return new EditorMimeData(text);
}

QByteArray CodeEditor::fromMimeData(const QMimeData* source, bool& rectangular) const {
    // The editor's text is valid UTF-8, which the way through a QString gives back unchanged.
    if (const auto* own = dynamic_cast<const EditorMimeData*>(source)) {
        rectangular = false;
        return own->Utf8();
    }
    return QsciScintilla::fromMimeData(source, rectangular);
}

void CodeEditor::contextMenuEvent(QContextMenuEvent* event) {
    // Scintilla's own menu speaks English only.
    QMenu* menu = CreateContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

int CodeEditor::TabStopWidth() const {
    const long space = SendScintilla(SCI_TEXTWIDTH, static_cast<uintptr_t>(STYLE_DEFAULT), " ");
    return static_cast<int>(space * SendScintilla(SCI_GETTABWIDTH));
}

}  // namespace korvane
