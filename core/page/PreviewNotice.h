// The preview's stand-in for a page it cannot show whole: a notice and the page's first rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

enum class PreviewNoticeReason {
    TooLarge,  // the page is larger than the preview's budget
    Crashed,   // the engine's renderer ended while it showed the page
};

// How many table rows the notice keeps.
inline constexpr std::size_t kPreviewNoticeRows = 100;

// The page `page` (Shift_JIS, as the code view holds it) cut after its first `rows` table rows
// and closed again, with a notice at the top of its body that names the page's size and says
// that the code view and the saved file hold every row. A page that is not laid out as the
// program writes pages keeps its head and the notice only. The notice holds text only: what
// the program offers for the whole page lives outside the page, where no markup of the page's
// cells can reach or restyle it.
std::string BuildPreviewNotice(std::string_view page, PreviewNoticeReason reason,
                               std::size_t rows = kPreviewNoticeRows);

}  // namespace korvane
