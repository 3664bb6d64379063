// The kinds of page the program writes, in one table: what each is called, which options it
// takes and which charset and limits it is written under. The conversion and the command line
// read it; each kind's writer and row sink stand beside it in this folder.
#pragma once

#include <string_view>

namespace korvane {

// The window's page (Classic), or the HTML5 page for publishing.
enum class PageKind { Classic, Html5 };

struct PageKindEntry {
    PageKind kind;
    std::string_view name;  // the word of --page
    // The charset rule: the page is UTF-8 whatever the page charset asked (--page-charset sjis
    // cannot be given with it); otherwise it is the page charset's.
    bool utf8Only;
    // The options: the HTML5 page's own (--header, --caption, --title, --lang, --raw,
    // --fragment, --stylesheet) are taken by this kind only.
    bool takesHtml5Options;
    // The limits: the program's limits on lines, fields and the size of the text hold, as in
    // the window; otherwise only a cell's length is bounded (see the kind's conversion).
    bool windowLimits;
    // A charset rule: a zero byte is a character the page cannot hold, written as U+FFFD, and the
    // text goes on; otherwise the text ends at the first zero byte, as in the window.
    bool zeroBytesAreText;
};

inline constexpr PageKindEntry kPageKinds[] = {
    {PageKind::Classic, "classic", false, false, true, false},
    {PageKind::Html5, "html5", true, true, false, true},
};

// The entry of `kind` (every kind has one).
constexpr const PageKindEntry& PageKindOf(PageKind kind) {
    for (const PageKindEntry& entry : kPageKinds) {
        if (entry.kind == kind) return entry;
    }
    return kPageKinds[0];
}

}  // namespace korvane
