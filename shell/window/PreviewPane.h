// The preview: shows the page in the embedded browser, within a memory budget.
#pragma once

#include <cstddef>
#include <string_view>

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
    explicit PreviewPane(WebBrowser& view) : m_view(view) {}

    // Shows `page` (Shift_JIS), or the notice and its first rows when it is over the budget;
    // the preview is current afterwards. The notice's link to the whole page is reported by the
    // view's CommandLinkClicked.
    void Load(std::string_view page);
    // The renderer ended while it showed `page`: the notice instead, once per page, so that a
    // notice that fails too leaves the view as the engine left it.
    void ShowCrashNotice(std::string_view page);

    // The code changed: the preview shows an older page until it is loaded again.
    void MarkStale() { m_stale = true; }
    bool Stale() const { return m_stale; }

    // The most memory a page may need (as estimated); a larger one shows the notice.
    void SetBudget(std::size_t bytes) { m_budget = bytes; }

private:
    WebBrowser& m_view;
    std::size_t m_budget = kPreviewBudget;
    bool m_stale = false;
    bool m_noticeShown = false;
};

}  // namespace korvane
