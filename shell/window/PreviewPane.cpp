#include "shell/window/PreviewPane.h"

#include <QByteArray>
#include <string>

#include "core/page/PreviewNotice.h"
#include "shell/browser/WebBrowser.h"

namespace korvane {

namespace {

void LoadBytes(WebBrowser& view, std::string_view bytes) {
    view.LoadDocument(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

std::size_t EstimatePreviewMemory(std::string_view page) {
    std::size_t cells = 0;
    for (std::size_t at = page.find("<td"); at != std::string_view::npos; at = page.find("<td", at + 3)) ++cells;
    return (std::size_t{64} << 20) + cells * 7680 + page.size() * 100;
}

void PreviewPane::Load(std::string_view page) {
    // A page the engine cannot lay out within the budget is shown as a notice and its first
    // rows; the code view and the saved file keep it whole.
    m_noticeShown = false;
    if (EstimatePreviewMemory(page) > m_budget) LoadBytes(m_view, BuildPreviewNotice(page, PreviewNoticeReason::TooLarge));
    else LoadBytes(m_view, page);
    m_stale = false;
}

void PreviewPane::ShowCrashNotice(std::string_view page) {
    if (m_noticeShown) return;
    m_noticeShown = true;
    LoadBytes(m_view, BuildPreviewNotice(page, PreviewNoticeReason::Crashed));
}

}  // namespace korvane
