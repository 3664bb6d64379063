// The hint for an input read in the default charset whose bytes say it is Unicode text.
#pragma once

#include <string>

#include "core/convert/CommandLineConversion.h"

namespace korvane::cli {

// What reading the input for the hint found: the warning, and a failure that ends the run.
struct CharsetHintResult {
    std::string text;
    Outcome failure;
    bool utf16 = false;  // the warning is UTF-16's
};

// When the request names no charset and `--charset detect` would read its input (a regular
// file) as UTF-8 or UTF-16, the warning (UTF-8, without the input's name) that says so and
// suggests the option; empty otherwise, and when the file cannot be read (the conversion says
// why). The file is read once more for this, a piece at a time; should it change while it is
// read, that is the run's failure ("読み込み中にファイルが変更されました。"), as it would be
// in the conversion's own passes.
CharsetHintResult CharsetHint(const ConvertRequest& request);

// Whether `--charset detect` reads the input `path`, a regular file, as UTF-16.
bool DetectsUtf16(const std::string& path);

}  // namespace korvane::cli
