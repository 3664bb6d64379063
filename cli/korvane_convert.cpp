// korvane-convert: turns CSV or tab-separated files into the same HTML page the window saves.
#include <libintl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Batch.h"
#include "cli/CharsetHint.h"
#include "cli/CheckReport.h"
#include "cli/Names.h"
#include "cli/Options.h"
#include "cli/OutOfMemory.h"
#include "cli/PathClash.h"
#include "core/convert/CommandLineConversion.h"
#include "core/io/AtomicFile.h"
#include "core/io/EndingSignals.h"
#include "core/io/SystemError.h"
#include "core/io/StandardDescriptors.h"
#include "core/page/Html5Writer.h"
#include "core/text/Messages.h"

namespace {

// The processors this process may run on, as nproc counts them.
int Processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

constexpr char kTextDomain[] = "korvane-convert";

// The folder of the message catalogues: share/locale beside the bin folder the program runs
// from, so that an installation under any prefix, and the build tree, find their own; for a
// copy of the program on its own, the folder of the installation it was built for.
std::string LocaleDir() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path - 1) return KORVANE_LOCALEDIR;
    const std::string exe(path, static_cast<std::size_t>(n));
    const std::string beside = exe.substr(0, exe.rfind('/') + 1) + KORVANE_LOCALEDIR_FROM_BIN;
    return ::access(beside.c_str(), F_OK) == 0 ? beside : KORVANE_LOCALEDIR;
}

// Help and usage errors speak the user's language (LC_ALL, LC_MESSAGES, LANG, LANGUAGE), in
// UTF-8 as every other message of the program. Only the messages' category is taken from the
// environment, and only on these paths, which end the program: a conversion runs in the C
// locale whatever the user's.
void UseTheUsersLanguage() {
    std::setlocale(LC_MESSAGES, "");
    ::bindtextdomain(kTextDomain, LocaleDir().c_str());
    ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

// (The empty text is the catalogue's header, never a message.)
const char* Translated(const char* text) { return *text ? ::dgettext(kTextDomain, text) : text; }

const char* Untranslated(const char* text) { return text; }

// The check's report is written for Japanese publishers: in Japanese unless the user's language
// is English (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), then in the catalogue's English. Its texts
// are translated here, once, and the messages' category goes back to the C locale, so that the
// conversion runs in it as it always does.
korvane::cli::CheckTexts ReportTexts() {
    UseTheUsersLanguage();
    const std::string locale = std::setlocale(LC_MESSAGES, nullptr);
    const char* language = std::getenv("LANGUAGE");
    const bool plain = locale == "C" || locale == "POSIX";
    // The language the user names, whether or not the system has its locale: LC_ALL, then
    // LC_MESSAGES, then LANG, as the C library reads them; LANGUAGE first where that is set.
    std::string_view named;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            named = value;
            break;
        }
    }
    const bool english = locale.starts_with("en") || named.starts_with("en") ||
                         (!plain && language && std::string_view(language).starts_with("en"));
    if (english) {
        std::setlocale(LC_MESSAGES, "C");
        return korvane::cli::CheckTexts(Untranslated);
    }
    // The Japanese catalogue asked for by name: gettext reads LANGUAGE under any locale but C.
    const std::string kept = language ? language : "";
    ::setenv("LANGUAGE", "ja", 1);
    if (plain || !locale.starts_with("ja")) std::setlocale(LC_MESSAGES, "C.UTF-8");
    korvane::cli::CheckTexts texts(Translated);
    if (language) ::setenv("LANGUAGE", kept.c_str(), 1);
    else ::unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, "C");
    return texts;
}

// A line on standard error as GNU tools write theirs: the program's name first.
void Say(const std::string& line) { std::fprintf(stderr, "korvane-convert: %s\n", line.c_str()); }

// How long a page written in place waits while another program holds its file, saying so once
// on standard error: 30 seconds, or the seconds in KORVANE_LOCK_WAIT (a fraction allowed).
korvane::TurnWait TurnWaitOfTheConverter() {
    double seconds = 30;
    if (const char* given = std::getenv("KORVANE_LOCK_WAIT"); given && *given) {
        char* end = nullptr;
        const double value = std::strtod(given, &end);
        if (*end == '\0' && value >= 0 && value <= 86400) seconds = value;
    }
    korvane::TurnWait turn;
    turn.limit = std::chrono::milliseconds(std::llround(seconds * 1000));
    turn.waiting = [](const std::string& path) {
        Say(korvane::cli::SayOnTerminal(korvane::Message::WaitingForFile, {korvane::MessagePiece::Name(path)}));
    };
    return turn;
}

void PrintFailure(const korvane::Outcome& outcome, const korvane::ConvertRequest& request) {
    if (outcome.failure == korvane::Failure::Memory) return korvane::cli::SayOutOfMemory();
    if (!outcome.HasMessage()) return;
    // A page that cannot be written is named in its message; every other failure is the
    // input's, named as a batch names it.
    if (outcome.failure == korvane::Failure::Write) return Say(korvane::cli::SayOnTerminal(outcome));
    Say(korvane::cli::InputFailureLine(request.inputPath, outcome));
}

int Run(int argc, char** argv, bool inputWasClosed) {
    using korvane::cli::CommandAction;
    using korvane::cli::kUsage;
    // Past a file size limit (ulimit -f) the system would end the program with SIGXFSZ in the
    // middle of a write, leaving the temporary page behind and saying nothing; ignored, the write
    // fails with EFBIG and the failure is cleaned up and reported like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    // A signal that ends the program lets a page being written in place finish, and removes a
    // temporary page that has a name (on a file system without unnamed files, or for the moment
    // before the rename); then the signal ends the program as it would have.
    korvane::HandleEndingSignals();

    korvane::cli::CommandLine line =
        korvane::cli::ParseArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // A style sheet over an input or a page is refused as a usage error, before anything is written.
    if (line.action == CommandAction::Convert) {
        if (std::optional<korvane::cli::UsageFault> clash = korvane::cli::StylesheetClash(line.options)) {
            line.action = CommandAction::UsageError;
            line.fault = *clash;
        }
    }
    switch (line.action) {
    case CommandAction::ShowHelp:
        UseTheUsersLanguage();
        std::fputs(Translated(kUsage), stdout);
        return 0;
    case CommandAction::ShowVersion:
        std::puts("korvane-convert 1.0");
        return 0;
    case CommandAction::UsageError: {
        UseTheUsersLanguage();
        const std::string reason = korvane::cli::FillIn(Translated(line.fault.text), line.fault.values);
        std::fprintf(stderr, "korvane-convert: %s\n%s", reason.c_str(), Translated(kUsage));
        return 2;
    }
    case CommandAction::Convert:
        break;
    }
    korvane::cli::Options& options = line.options;
    options.request.turnWait = TurnWaitOfTheConverter();
    // Started without standard input: "-" names nothing to read (the /dev/null in its place is
    // not the user's text), and the run fails before it writes anything.
    if (inputWasClosed && !options.Batch() && options.request.inputPath == "-") {
        PrintFailure(korvane::FailWith(korvane::Message::CannotRead), options.request);
        return 1;
    }
    std::optional<korvane::cli::CheckTexts> checkTexts;
    const korvane::cli::CheckFormat checkFormat =
        options.checkJson ? korvane::cli::CheckFormat::Json : korvane::cli::CheckFormat::Text;
    if (options.request.check) checkTexts.emplace(ReportTexts());
    if (options.Batch()) {
        const int jobs = options.jobs > 0 ? options.jobs : Processors();
        bool pageWritten = false;
        std::optional<korvane::cli::CheckReporting> checking;
        if (checkTexts) checking.emplace(korvane::cli::CheckReporting{checkFormat, *checkTexts});
        const int status = korvane::cli::RunBatch(options.request, options.inputs, options.outputDir, jobs, &pageWritten,
                                                  checking ? &*checking : nullptr);
        // A report that could not be written (a full disk, a closed pipe) is a failure too.
        if (checking && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
            PrintFailure(korvane::CannotCreate("-", errno != 0 ? errno : EIO), options.request);
            return 1;
        }
        // One style sheet for the whole batch, written once a page of it is: the pages written
        // are in place whatever became of the others, and their style sheet belongs beside them.
        if (options.stylesheetPath.empty() || !pageWritten) return status;
        const std::string sheet =
            korvane::Html5StyleSheet(options.request.table, {.page = false, .dark = options.request.html5.dark});
        const korvane::Outcome written = korvane::WriteFileAtomically(
            options.stylesheetPath, sheet, korvane::AtomicFile::PipeWithoutReader::Wait, options.request.turnWait);
        if (written.ok()) return status;
        PrintFailure(written, options.request);
        return 1;
    }
    // One input converted (or only checked), its report and its failure said.
    auto convertOne = [&]() -> int {
        std::optional<korvane::cli::CheckReport> report;
        if (checkTexts) {
            report.emplace(options.request.inputPath, checkFormat, *checkTexts, stdout);
            options.request.checkReport = [&report](const korvane::CheckFinding& finding) { report->Add(finding); };
        }
        // The style sheet is the second output of the page's run, put in place only with it.
        options.request.stylesheetPath = options.stylesheetPath;
        bool utf16Hinted = false;
        if (options.request.page == korvane::PageKind::Classic) {
            // The window's rule ends the classic page's text at a zero byte: said once, with its
            // line, and for what looks like UTF-16 read as Shift_JIS, the option that reads it;
            // unless the charset's warning has said that already.
            options.request.textEndedAtZero = [&path = options.request.inputPath, &utf16Hinted](std::size_t lineNumber,
                                                                                                  bool looksUtf16) {
                if (utf16Hinted) return;
                const korvane::Message id =
                    looksUtf16 ? korvane::Message::ZeroByteEndsUtf16Text : korvane::Message::ZeroByteEndsText;
                Say(korvane::cli::InputNoticeLine(
                    path, korvane::cli::SayOnTerminal(id, {korvane::MessagePiece::Number(static_cast<long long>(lineNumber))})));
            };
        }
        korvane::ConversionInput input;
        korvane::Outcome outcome = input.Classify(options.request);
        const std::string hint = korvane::cli::CharsetHintText(input.Hint());
        if (!hint.empty()) Say(korvane::cli::InputNoticeLine(options.request.inputPath, hint));
        utf16Hinted = input.Hint() == korvane::Charset::Unicode;
        if (outcome.ok()) outcome = korvane::ConvertToHtml(options.request, input);
        if (outcome.ok()) {
            if (!report) return 0;
            report->Finish();
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                PrintFailure(korvane::CannotCreate("-", errno != 0 ? errno : EIO), options.request);
                return 1;
            }
            return report->Found() ? 1 : 0;
        }
        if (report) std::fflush(stdout);
        PrintFailure(outcome, options.request);
        return 1;

    };
    if (options.request.checkOnly && options.inputs.size() > 1) {
        // Several tables checked without pages: each in turn, its report after the last one's.
        int status = 0;
        for (const std::string& input : options.inputs) {
            options.request.inputPath = input;
            if (inputWasClosed && input == "-") {
                PrintFailure(korvane::FailWith(korvane::Message::CannotRead), options.request);
                status = 1;
                continue;
            }
            if (convertOne() != 0) status = 1;
        }
        return status;
    }
    return convertOne();
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: a descriptor 0, 1 or 2 the program was started without is
    // opened on /dev/null, so that no scratch file or page of the run takes its number.
    const korvane::ClosedStandardDescriptors closed = korvane::OpenClosedStandardDescriptors();
    // Out of memory the program says so and exits with 1, whatever it was doing.
    try {
        korvane::cli::PrepareForLackOfMemory();
        return Run(argc, argv, closed.input);
    } catch (const std::bad_alloc&) {
        korvane::cli::SayOutOfMemory();
        return 1;
    }
}
