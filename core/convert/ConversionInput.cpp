#include "core/convert/ConversionInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/intake/FileSignature.h"
#include "core/intake/SourceReader.h"
#include "core/io/FileIo.h"
#include "core/text/Messages.h"

namespace korvane {

void ConversionInput::Look(const ConvertRequest& request) {
    if (m_looked) return;
    m_looked = true;
    if (request.inputPath == "-") {
        m_what = What::StandardInput;
        return;
    }
    if (::stat(request.inputPath.c_str(), &m_named) != 0) {
        m_named = {};
        return;
    }
    if (S_ISFIFO(m_named.st_mode) || S_ISCHR(m_named.st_mode)) m_what = What::Stream;
}

void ConversionInput::Prepare(const ConvertRequest& request) {
    const PageKindEntry& kind = PageKindOf(request.page);
    if (!kind.windowLimits) m_source.LiftSizeBound();
    if (kind.zeroBytesAreText) m_source.ZeroBytesAreText();
    m_source.SetQuotedFormat(IsQuotedFormat(request.format));
    if (request.textEndedAtZero) m_source.ReportTextEndedAtZero(request.textEndedAtZero);
}

Outcome ConversionInput::Classify(const ConvertRequest& request) {
    Look(request);
    if (m_what == What::StandardInput) return RefuseOtherFileInput("-");
    // Only a regular file is opened to be looked at: opening a pipe would meet its writer, who
    // would then write to a reader that is gone and be ended by SIGPIPE.
    if (m_what != What::File || !S_ISREG(m_named.st_mode) || m_opened) return {};
    // The file is opened once: its signature, the charset hint and every pass of the page read
    // the same descriptor, so that they are of one file.
    m_opened = true;
    const int fd = OpenInput(request.inputPath);
    if (fd < 0) {
        m_open = FailWith(OpenErrorMessage(errno), {}, request.inputPath, errno);
        return {};
    }
    if (Outcome other = RefuseOtherFileAt(fd, 0); !other.ok()) {
        ::close(fd);
        m_open = other;
        return other;
    }
    Prepare(request);
    // A charset named, and the bytes are read as asked; without one, the charset Detect would
    // find is the hint.
    Charset detected = Charset::Ansi;
    m_open = m_source.OpenFile(fd, request.charset, request.charsetGiven ? nullptr : &detected);
    // The format too is decided once, as Open decides it.
    if (m_open.ok()) m_open = m_source.DecideFormat(request.format);
    if (detected == Charset::Utf8 || detected == Charset::Unicode) m_hint = detected;
    // Another program is writing the file: the page would be of a file other than the one just
    // read, perhaps of one half written. Any other failure is the conversion's to say.
    return m_open.message == Message::ChangedWhileRead ? m_open : Outcome{};
}

Outcome ConversionInput::Open(const ConvertRequest& request) {
    if (m_opened) return m_open;
    m_opened = true;
    Look(request);
    Prepare(request);
    Outcome opened;
    switch (m_what) {
    case What::StandardInput:
        // Without a charset standard input is taken as the clipboard's text is: bytes up to the
        // first NUL, which is what reading it as ANSI gives.
        // --pipe-wait bounds how long it may give nothing, as for a pipe named by its path.
        opened = m_source.OpenStream(0, request.charsetGiven ? request.charset : Charset::Ansi,
                                     request.pipeWaitSeconds >= 0 ? request.pipeWaitSeconds * 1000 : -1);
        break;
    case What::Stream: {
        // A pipe or a device named by its path (/dev/stdin, <(cmd), /dev/null) is read as
        // standard input is. Only the window refuses them: it would wait on them. With a bound
        // on the wait, opening does not wait for a pipe's writer either: the reads do, each no
        // longer than the bound.
        const bool bounded = request.pipeWaitSeconds >= 0;
        const int fd = ::open(request.inputPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (bounded ? O_NONBLOCK : 0));
        if (fd < 0) return FailWith(OpenErrorMessage(errno), {}, request.inputPath, errno);
        opened = m_source.OpenStream(fd, request.charset, bounded ? request.pipeWaitSeconds * 1000 : -1);
        ::close(fd);
        break;
    }
    case What::File: opened = m_source.OpenFile(request.inputPath, request.charset); break;
    }
    // Once the charset is decided, the format is (see TextSource::DecideFormat): the input is
    // classified once, for every pass.
    return opened.ok() ? m_source.DecideFormat(request.format) : opened;
}

}  // namespace korvane
