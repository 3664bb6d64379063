// The files a run writes, checked against the files it reads and against each other before
// anything is opened.
#pragma once

#include <optional>
#include <string>

#include "cli/Options.h"

namespace korvane::cli {

// Why the --stylesheet of `options` cannot be written, if it cannot: it is one of the INPUTs
// (standard input's file for "-"), or the page itself (-o, standard output's file, a page of
// the batch). Nothing is opened; the names are only looked up.
std::optional<UsageFault> StylesheetClash(const Options& options);

}  // namespace korvane::cli
