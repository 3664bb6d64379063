#include "core/convert/CommandLineConversion.h"

#include <memory>
#include <new>

#include "core/convert/ClassicConversion.h"
#include "core/convert/Html5Conversion.h"
#include "core/convert/PagePasses.h"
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
    TextSource& source = input.Source();
    // The page of the request's kind, which the passes write where the request sends it.
    std::unique_ptr<PageOfKind> page;
    switch (request.page) {
    case PageKind::Html5:
        // A check alone writes no page.
        if (request.check && request.checkOnly) return CheckTable(request, source);
        page = MakeHtml5Page(request, source);
        break;
    case PageKind::Classic: page = MakeClassicPage(request, source); break;
    }
    return WritePageWhereAsked(request, source.FromFile(), *page);
} catch (const std::bad_alloc&) {
    // Unwinding has freed the run's memory and removed its unfinished page.
    return OutOfMemory();
}

}  // namespace korvane
