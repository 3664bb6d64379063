#include "shell/window/PreviewPane.h"

#include <QByteArray>
#include <QUrl>
#include <string>

#include "core/page/PreviewNotice.h"
#include "shell/browser/WebBrowser.h"

namespace korvane {

namespace {

// The notice for `page`, whose link to the whole page the view reports (CommandLinkClicked).
void LoadNotice(WebBrowser& view, std::string_view page, PreviewNoticeReason reason) {
    const QUrl link = WebBrowser::NewCommandLink();
    const QByteArray address = link.toEncoded();
    const std::string notice = BuildPreviewNotice(page, reason, kPreviewNoticeRows,
                                                  std::string_view(address.constData(), static_cast<std::size_t>(address.size())));
    view.LoadDocument(QByteArray(notice.data(), static_cast<qsizetype>(notice.size())), link);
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
    if (EstimatePreviewMemory(page) > m_budget) LoadNotice(m_view, page, PreviewNoticeReason::TooLarge);
    else m_view.LoadDocument(QByteArray(page.data(), static_cast<qsizetype>(page.size())));
    m_stale = false;
}

void PreviewPane::ShowCrashNotice(std::string_view page) {
    if (m_noticeShown) return;
    m_noticeShown = true;
    LoadNotice(m_view, page, PreviewNoticeReason::Crashed);
}

}  // namespace korvane
