// The result of a core operation that can fail.
#pragma once

#include <string>

namespace korvane {

struct Outcome {
    bool ok = true;
    std::string message;  // the user's text, Shift_JIS; empty when nothing is to be shown
};

}  // namespace korvane
