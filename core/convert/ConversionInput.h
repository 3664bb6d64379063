// The input of one conversion, opened and classified once and handed to every stage that asks.
#pragma once

#include <sys/stat.h>

#include "core/base/Charset.h"
#include "core/base/Outcome.h"
#include "core/convert/ConvertRequest.h"
#include "core/intake/TextSource.h"

namespace korvane {

class ConversionInput {
public:
    // What the input is: standard input, a pipe or a device named by its path (read whole, as
    // standard input is), or a file read as often as the run needs (anything else is left to
    // TextSource::OpenFile, which says why it cannot be read).
    enum class What { StandardInput, Stream, File };

    // Looks at the request's input as the converter does before it converts: a file of another
    // kind (see RefuseOtherFileType) fails here, and for a regular file read without a charset
    // given, the charset `--charset detect` would read it in is found (see Hint). A regular file
    // is opened here, once, for the page kind of the request: Open then hands on that source.
    // Fails with Message::ChangedWhileRead when the file changes while it is read for that.
    Outcome Classify(const ConvertRequest& request);
    // Utf8 or Unicode when Classify found that a file read in the default charset holds that
    // text (the converter then suggests --charset detect); Ansi otherwise.
    Charset Hint() const { return m_hint; }

    // Opens the text of the request's input (see TextSource) under the rules of the request's
    // page kind (its size bound, its zero bytes); after Classify opened the file, the outcome of
    // that. Fails as TextSource::OpenFile and TextSource::OpenStream do.
    Outcome Open(const ConvertRequest& request);
    TextSource& Source() { return m_source; }
    // The format the text is split in: the request's, or the one --format auto decided.
    InputFormat Format() const { return m_source.DecidedFormat(); }

private:
    void Look(const ConvertRequest& request);
    // The rules of the request's page kind for the source, set before it is opened.
    void Prepare(const ConvertRequest& request);

    TextSource m_source;
    What m_what = What::File;
    bool m_looked = false;
    bool m_opened = false;  // the source opened (or its open failed: m_open)
    Outcome m_open;
    struct stat m_named {};
    Charset m_hint = Charset::Ansi;
};

}  // namespace korvane
