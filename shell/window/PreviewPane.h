// The preview: shows the page in the embedded browser, within a memory budget.
#pragma once

#include <cstddef>
#include <string_view>

class QWidget;

namespace korvane {

class WebBrowser;

// The most memory the preview's renderer may need for a page (see EstimatePreviewMemory). Beyond
// it the engine needs more than a desktop can spare, and at about 4.8 GB it runs out of memory
// mappings and ends, so the preview shows a notice and the page's first rows instead.
inline constexpr std::size_t kPreviewBudget = std::size_t{1536} << 20;

// What the engine's renderer needs to lay out `page`, in bytes, as measured for the engine the
// window uses: a fixed 64 MiB, about 7.5 KiB for every table cell and 100 bytes for every byte of
// the page (so a little more than it really needs, for every page measured).
std::size_t EstimatePreviewMemory(std::string_view page);

class PreviewPane {
public:
    // The widgets the pane drives: the browser that shows the page, and the window's bar above
    // it that offers the whole page while the notice is shown.
    struct Parts {
        WebBrowser* view;
        QWidget* noticeBar;
    };
    // The bar starts hidden, as does the preview.
    explicit PreviewPane(Parts parts);

    // Shows `page` (Shift_JIS), or the notice and its first rows when it is over the budget;
    // the preview is current afterwards. With the notice, the bar shows while the preview does.
    void Load(std::string_view page);
    // The renderer ended while it showed `page`: the notice instead, once per page, so that a
    // notice that fails too leaves the view as the engine left it.
    void ShowCrashNotice(std::string_view page);
    // The preview (true) or the code view (false) is the view shown.
    void SetShown(bool shown);
    // Whether the preview holds a notice in place of the whole page.
    bool NoticeShown() const { return m_notice; }

    // The code changed: the preview shows an older page until it is loaded again.
    void MarkStale() { m_stale = true; }
    bool Stale() const { return m_stale; }

    // The most memory a page may need (as estimated); a larger one shows the notice.
    void SetBudget(std::size_t bytes) { m_budget = bytes; }

private:
    void ShowBar();  // the bar's visibility from the notice and the view shown

    Parts m_parts;
    std::size_t m_budget = kPreviewBudget;
    bool m_stale = false;
    bool m_crashNoticeShown = false;
    bool m_notice = false;
    bool m_shown = false;
};

}  // namespace korvane
