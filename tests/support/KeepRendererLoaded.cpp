// Part of every window test: Qt's X11 plugin loads Mesa's software renderer for its GL check in
// any widget program, not only in those that show a web page, and unloads it at exit, before
// the leak check. Kept loaded from the start, the renderer's own globals stay in view (see
// support/LeakCheck.h); a test's main need not remember to ask.
#include "support/LeakCheck.h"

namespace {

const bool kRendererKept = [] {
    korvane::test::KeepSoftwareRendererLoaded();
    return true;
}();

}  // namespace
