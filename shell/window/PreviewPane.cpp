#include "shell/window/PreviewPane.h"

#include <QByteArray>
#include <QWidget>
#include <string>

#include "core/page/PreviewNotice.h"
#include "shell/browser/WebBrowser.h"

namespace korvane {

namespace {

// The notice for `page`: text and the first rows only. The way to the whole page is the bar's
// button, outside the page, where nothing the cells hold can reach or restyle it.
void LoadNotice(WebBrowser& view, std::string_view page, PreviewNoticeReason reason) {
    const std::string notice = BuildPreviewNotice(page, reason, kPreviewNoticeRows);
    view.LoadDocument(QByteArray(notice.data(), static_cast<qsizetype>(notice.size())));
}

}  // namespace

std::size_t EstimatePreviewMemory(std::string_view page) {
    std::size_t cells = 0;
    for (std::size_t at = page.find("<td"); at != std::string_view::npos; at = page.find("<td", at + 3)) ++cells;
    return (std::size_t{64} << 20) + cells * 7680 + page.size() * 100;
}

PreviewPane::PreviewPane(Parts parts) : m_parts(parts) { ShowBar(); }

void PreviewPane::Load(std::string_view page) {
    // A page the engine cannot lay out within the budget is shown as a notice and its first
    // rows; the code view and the saved file keep it whole.
    m_crashNoticeShown = false;
    m_notice = EstimatePreviewMemory(page) > m_budget;
    if (m_notice) LoadNotice(*m_parts.view, page, PreviewNoticeReason::TooLarge);
    else m_parts.view->LoadDocument(QByteArray(page.data(), static_cast<qsizetype>(page.size())));
    m_stale = false;
    ShowBar();
}

void PreviewPane::ShowCrashNotice(std::string_view page) {
    if (m_crashNoticeShown) return;
    m_crashNoticeShown = true;
    m_notice = true;
    LoadNotice(*m_parts.view, page, PreviewNoticeReason::Crashed);
    ShowBar();
}

void PreviewPane::SetShown(bool shown) {
    m_shown = shown;
    ShowBar();
}

void PreviewPane::ShowBar() { m_parts.noticeBar->setVisible(m_notice && m_shown); }

}  // namespace korvane
