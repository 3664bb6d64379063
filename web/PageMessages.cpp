#include "web/PageMessages.h"

#include "core/text/Messages.h"

namespace korvane {

std::string SayOnPage(const Outcome& outcome) {
    if (!outcome.HasMessage()) return {};
    // A name needs no quoting: the page shows it as text, and the browser's names are UTF-8.
    return SayInUtf8(outcome.message, outcome.pieces, [](std::string_view name) { return std::string(name); });
}

}  // namespace korvane
