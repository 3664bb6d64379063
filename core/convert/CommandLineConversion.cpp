#include "core/convert/CommandLineConversion.h"

#include <new>

#include "core/convert/ClassicConversion.h"
#include "core/convert/Html5Conversion.h"
#include "core/io/SystemError.h"
#include "core/text/Messages.h"

namespace korvane {

Outcome ConvertToHtml(const ConvertRequest& request) {
    ConversionInput input;
    return ConvertToHtml(request, input);
}

Outcome ConvertToHtml(const ConvertRequest& request, ConversionInput& input) try {
    const Outcome opened = input.Open(request);
    if (!opened.ok()) return opened;
    switch (request.page) {
    case PageKind::Html5: return ConvertToHtml5(request, input.Source());
    case PageKind::Classic: break;
    }
    return ConvertToClassicPage(request, input.Source());
} catch (const std::bad_alloc&) {
    // Unwinding has freed the run's memory and removed its unfinished page.
    return OutOfMemory();
}

}  // namespace korvane
