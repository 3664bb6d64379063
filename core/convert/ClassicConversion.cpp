#include "core/convert/ClassicConversion.h"

#include <memory>
#include <string>
#include <string_view>

#include "core/convert/PagePasses.h"
#include "core/intake/FieldSplitter.h"
#include "core/page/HtmlRows.h"
#include "core/page/RowSinks.h"
#include "core/text/Cp932.h"
#include "core/text/Messages.h"

namespace korvane {

namespace {

// The split failure of `status` in the request's input.
Outcome SplitFailed(const ConvertRequest& request, SplitStatus status) {
    return SplitFailure(status, MessagePiece::Name(request.inputPath));
}

// Reads the text of `kind` from `source` into `sink`, split in the request's format (see
// SplitPieces), the split's failure said as the window says it.
template <int MaxFieldBytes, class Sink>
PassResult SplitPass(TextSource& source, const ConvertRequest& request, TextSource::Kind kind, Sink& sink,
                     bool counted = true) {
    PassResult pass;
    pass.read = source.Begin(kind, source.DecidedFormat() == InputFormat::Csv);
    if (!pass.read.ok()) return pass;
    pass = SplitPieces<MaxFieldBytes>(source, source.DecidedFormat(), sink, counted);
    if (pass.split != SplitStatus::Ok) pass.splitFailure = SplitFailed(request, pass.split);
    return pass;
}

// A pass that only checks the limits, the text split into a counter: the table's size, and the
// reading or split failure in `read`.
template <class Pass>
PassResult Checked(Pass pass) {
    PassResult checked = pass();
    if (checked.read.ok() && checked.split != SplitStatus::Ok) checked.read = checked.splitFailure;
    return checked;
}

// Writes the rows of the window's page of the source's code page text, its cells as text with
// --escape, every line padded to `padTo` fields (negative: the first line's count).
PageResult CodePageRows(TextSource& source, const ConvertRequest& request, HtmlDocumentWriter& writer, int padTo) {
    PageResult page;
    auto pass = [&](auto& sink) {
        page.pass = SplitPass<kMaxFieldBytes>(source, request, TextSource::Kind::CodePage, sink);
        page.paddedTo = sink.columnCount;
    };
    const bool quoted = IsQuotedFormat(source.DecidedFormat());
    if (request.escape) {
        ConvertingRows sink{{writer, true, false, quoted, {}}, padTo};
        pass(sink);
    } else {
        HtmlRows sink{{writer, quoted}, padTo};
        pass(sink);
    }
    return page;
}

// Hands on the fields of UTF-8 text whose code page text is within the limits: a field whose
// code page bytes (see Utf8ToCp932Length, and Utf16CopyToCp932Length for the copy of UTF-16
// input) pass kMaxFieldBytes is the split's failure, as it is in a split of the code page text,
// and no field after it is handed on.
template <class Sink>
struct CodePageLimitSink {
    Sink& inner;
    bool fromUtf16;
    bool tooLong = false;
    std::string_view raw;  // the CSV field before its blanks and quotes are taken off
    bool rawGiven = false;
    void RawField(std::string_view field) {
        raw = field;
        rawGiven = true;
    }
    void Field(int row, int column, std::string_view text) {
        if (tooLong) return;
        // The limit counts a CSV field as it stands in the text.
        const std::string_view counted = rawGiven ? raw : text;
        rawGiven = false;
        // No character takes more than 3.5 times its UTF-8 bytes in the code page text of UTF-8
        // input (U+07FF, two bytes, is the reference "&#x7FF;"), nor more than its UTF-8 bytes in
        // that of UTF-16 input: a short field needs no count.
        const bool tooLongHere = fromUtf16 ? counted.size() > std::size_t{kMaxFieldBytes} &&
                                                 Utf16CopyToCp932Length(counted) > kMaxFieldBytes
                                           : counted.size() * 7 > std::size_t{kMaxFieldBytes} * 2 &&
                                                 Utf8ToCp932Length(counted) > kMaxFieldBytes;
        if (tooLongHere) {
            tooLong = true;
            return;
        }
        inner.Field(row, column, text);
    }
    void LineEnd(int row, int fields) {
        if (!tooLong) inner.LineEnd(row, fields);
    }
};

// A pass over the UTF-8 copy of UTF-8 input (its own text), or of UTF-16 input too short to pass
// the size bound, into `sink`, held to the limits of the code page text it stands for (the
// text's size is counted by the source, see TextSource::CountCopyAsCodePage), so that the code
// page text needs no pass of its own. As in SplitPass, after a failed split the text is still
// read to its end.
template <class Sink>
PassResult CopyPass(TextSource& source, const ConvertRequest& request, Sink& sink) {
    CodePageLimitSink<Sink> limited{sink, source.DecidedCharset() == Charset::Unicode, false, {}, false};
    PassResult pass = SplitPass<kMaxUtf8FieldBytes>(source, request, TextSource::Kind::Utf8, limited);
    // The field was handed over before the split could fail after it.
    if (limited.tooLong && pass.read.ok()) {
        pass.split = SplitStatus::FieldTooLong;
        pass.splitFailure = SplitFailed(request, pass.split);
    }
    return pass;
}

// Writes the rows of the page of the UTF-8 copy of CopyPass, every line padded to `padTo` fields
// (negative: the first line's count).
PageResult CopyRows(TextSource& source, const ConvertRequest& request, HtmlDocumentWriter& writer, int padTo) {
    ConvertingRows sink{{writer, request.escape, request.pageCharset == PageCharset::ShiftJis,
                         IsQuotedFormat(source.DecidedFormat()), {}},
                        padTo};
    PageResult page;
    page.pass = CopyPass(source, request, sink);
    page.paddedTo = sink.columnCount;
    return page;
}

// Writes the rows of a page whose cells come from another text than the one the limits were
// counted on (`limits`): the UTF-8 copy, where there is one, is what the page is made of
// (`fromCopy`). Shift_JIS text is read as the splitter reads it: in the CSV format a TAB is
// dropped and can join two bytes.
PageResult CheckedRows(TextSource& source, const ConvertRequest& request, const PassResult& limits, bool fromCopy,
                       HtmlDocumentWriter& writer, int padTo) {
    ConvertingRows sink{{writer, request.escape, fromCopy && request.pageCharset == PageCharset::ShiftJis,
                         IsQuotedFormat(source.DecidedFormat()), {}},
                        padTo};
    PageResult page;
    page.pass = SplitPass<kMaxUtf8FieldBytes>(source, request, fromCopy ? TextSource::Kind::Utf8 : TextSource::Kind::CodePage,
                                              sink, !fromCopy);
    page.paddedTo = sink.columnCount;
    // Both texts split alike; should they not, the page is not written.
    if (page.pass.read.ok() &&
        (page.pass.split != SplitStatus::Ok || page.pass.rows != limits.rows || page.pass.columns != limits.columns)) {
        page.pass.read = SplitFailed(request, SplitStatus::FieldTooLong);
    }
    return page;
}

// How a classic page is written: from the code page text as it is split (the window's page, and
// escaped code page text onto a Shift_JIS page); from the UTF-8 copy as it is split, the limits
// counted on the same pass (UTF-8 input, which is its own copy, and a UTF-8 page of UTF-16 input
// that cannot pass the size bound, whose copy is made as it is read); or from another text than
// the one the limits are checked on, in a pass of their own first.
enum class Way { CodePage, Copy, CheckedFirst };

Way WayOf(const ConvertRequest& request, const TextSource& source) {
    if (request.pageCharset == PageCharset::ShiftJis && (!request.escape || !source.ReadAsUtf8())) return Way::CodePage;
    if (source.ReadAsUtf8() || (request.pageCharset == PageCharset::Utf8 && source.ReadAsShortUtf16())) return Way::Copy;
    return Way::CheckedFirst;
}

// The window's page of the request, written by the window's page writer (which shows every
// column) from the text its Way says.
class ClassicPage final : public PageOfKind {
public:
    ClassicPage(const ConvertRequest& request, TextSource& source, Way way)
        : m_request(request), m_source(source), m_way(way),
          m_fromCopy(request.pageCharset == PageCharset::Utf8 || source.ReadAsUtf8()) {}

    PageResult Write(const PageOut& out, int padTo, ShownColumns) override {
        auto writer = [this](ByteSink& sink) {
            return HtmlDocumentWriter(m_request.table, LineEnds::CrLf, sink, m_request.pageCharset);
        };
        auto rows = [this, padTo](HtmlDocumentWriter& page) { return Rows(page, padTo); };
        // The window's page finds nothing more once it has written its end.
        auto ended = [](HtmlDocumentWriter&, PageResult&) {};
        return WritePageTo(out, writer, rows, ended);
    }

    PassResult Check() override {
        CountingSink counter;
        if (m_way == Way::Copy) m_limits = Checked([&] { return CopyPass(m_source, m_request, counter); });
        else m_limits = Checked([&] { return SplitPass<kMaxFieldBytes>(m_source, m_request, TextSource::Kind::CodePage, counter); });
        return m_limits;
    }

    bool ChecksFirst() const override { return m_way == Way::CheckedFirst; }

private:
    PageResult Rows(HtmlDocumentWriter& writer, int padTo) {
        switch (m_way) {
        case Way::CodePage: return CodePageRows(m_source, m_request, writer, padTo);
        case Way::Copy: return CopyRows(m_source, m_request, writer, padTo);
        case Way::CheckedFirst: break;
        }
        return CheckedRows(m_source, m_request, m_limits, m_fromCopy, writer, padTo);
    }

    const ConvertRequest& m_request;
    TextSource& m_source;
    const Way m_way;
    const bool m_fromCopy;
    PassResult m_limits;  // the last check's: the table the rows of CheckedFirst are held to
};

}  // namespace

std::unique_ptr<PageOfKind> MakeClassicPage(const ConvertRequest& request, TextSource& source) {
    const Way way = WayOf(request, source);
    if (way == Way::Copy) source.CountCopyAsCodePage();
    return std::make_unique<ClassicPage>(request, source, way);
}

}  // namespace korvane
