// Converting many inputs into one folder, several at once, with a progress line on a terminal.
#pragma once

#include <string>
#include <vector>

#include "core/convert/CommandLineConversion.h"

namespace korvane::cli {

class CheckTexts;
enum class CheckFormat;

// How a batch reports its check: the form and the texts.
struct CheckReporting {
    CheckFormat format;
    const CheckTexts& texts;
};

// Converts every input with the options of `base` into `folder`, `jobs` at a time. Each failure,
// and each input's charset hint (see ConversionInput::Hint), is printed on standard error with its
// input's name, in the order of the inputs whatever `jobs` is; an input whose page would be the
// same file as an earlier input's fails without being read, another kind of file than text
// (see ConversionInput::Classify) without being converted. On a terminal, standard error also shows
// a progress line while the batch runs.
// Returns the exit status: 0 when every input was converted, 1 otherwise; `pageWritten`, when
// given, says whether any page was. With `checking` (the request's check asked for), each
// input's report goes to standard output in the order of the inputs, and an input with findings
// makes the status 1 as a failure does.
int RunBatch(const ConvertRequest& base, const std::vector<std::string>& inputs, const std::string& folder,
             int jobs, bool* pageWritten = nullptr, const CheckReporting* checking = nullptr);

}  // namespace korvane::cli
