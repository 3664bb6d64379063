#include "cli/Batch.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/CharsetHint.h"
#include "cli/CheckReport.h"
#include "cli/Names.h"
#include "cli/OutOfMemory.h"
#include "core/convert/CommandLineConversion.h"
#include "core/text/Messages.h"
#include "core/text/Utf8.h"

namespace korvane::cli {

namespace {

// The one line "[done/total] name" on a terminal's standard error, redrawn in place at most ten
// times a second and erased at the end, so that it never stays in the terminal's scrollback.
class ProgressLine {
public:
    ProgressLine(bool shown, std::size_t total) : m_shown(shown), m_total(total) {}

    // Redraws for `done` inputs finished, `current` being converted; `force` ignores the pace.
    void Show(std::size_t done, const std::string& current, bool force) {
        if (!m_shown) return;
        auto now = std::chrono::steady_clock::now();
        if (!force && m_drawn && now - m_last < std::chrono::milliseconds(100)) return;
        m_last = now;
        std::string line(1, '[');
        line += std::to_string(done);
        line += '/';
        line += std::to_string(m_total);
        line += "] ";
        line += current;
        std::size_t width = Fit(line, Columns() - 1);
        std::string out(1, '\r');
        out += line;
        if (width < m_width) out.append(m_width - width, ' ');
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
        m_width = width;
        m_drawn = true;
    }

    // Clears the line, so that a message or the shell's prompt starts on an empty line.
    void Erase() {
        if (!m_shown || m_width == 0) return;
        std::string out(m_width + 2, ' ');
        out.front() = '\r';
        out.back() = '\r';
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
        m_width = 0;
    }

private:
    static std::size_t Columns() {
        struct winsize ws {};
        if (::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) return ws.ws_col;
        return 80;
    }

    // Cuts `line` (UTF-8) to `columns` terminal columns, a character beyond ASCII taken as two
    // (a wrapped line could not be redrawn in place). Returns the columns it takes.
    static std::size_t Fit(std::string& line, std::size_t columns) {
        std::size_t used = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(line.data());
        for (std::size_t i = 0; i < line.size();) {
            const Utf8Char c = NextUtf8(p, i, line.size());
            // A byte of no valid sequence is one column of its own ('?' or a replacement mark).
            std::size_t len = c.length > 0 ? static_cast<std::size_t>(c.length) : 1;
            std::size_t w = p[i] < 0x80 ? 1 : 2;
            if (used + w > columns) {
                line.resize(i);
                break;
            }
            used += w;
            i += len;
        }
        return used;
    }

    bool m_shown;
    std::size_t m_total;
    bool m_drawn = false;
    std::size_t m_width = 0;
    std::chrono::steady_clock::time_point m_last;
};

struct Result {
    bool finished = false;
    bool ok = false;
    std::string notice;   // UTF-8, for standard error, whether the input fails or not
    std::string message;  // UTF-8, for standard error
    // The check's report, held in a scratch file until the inputs before this one are reported,
    // so that a report of any length takes no memory.
    std::FILE* report = nullptr;
    bool found = false;  // the check found something
};

class Batch {
public:
    Batch(const ConvertRequest& base, const std::vector<std::string>& inputs, const std::string& folder,
          const CheckReporting* checking)
        : m_base(base), m_checking(checking), m_inputs(inputs), m_results(inputs.size()), m_outputs(inputs.size()),
          m_samePageAs(inputs.size(), kNone),
          m_progress(::isatty(2) == 1 && inputs.size() > 1, inputs.size()) {
        // Two inputs with one page would overwrite each other, and which one won would depend
        // on the order in which they finish: the later input fails instead.
        // A page that exists is known by its file, not its name: a symbolic link in the folder
        // can give one file two names.
        std::map<std::string, std::size_t> firstWith;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            m_outputs[i] = BatchOutputPath(folder, inputs[i]);
            auto [at, added] = firstWith.emplace(FileKey(m_outputs[i]), i);
            if (!added) m_samePageAs[i] = at->second;
        }
    }

    int Run(int jobs) {
        m_progress.Show(0, QuoteName(m_inputs.front()), true);
        std::vector<std::thread> helpers;
        const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(jobs), m_inputs.size());
        for (std::size_t k = 1; k < wanted; ++k) {
            try {
                helpers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the ones running do the rest
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        Work();
        for (auto& t : helpers) t.join();
        m_progress.Erase();
        return m_failed ? 1 : 0;
    }

    bool Written() const { return m_written; }

private:
    // One thread's share of the inputs. Memory that runs out where an input cannot fail alone
    // (its message or its place in the report cannot be made) ends the whole run with the
    // memory message.
    void Work() noexcept {
        try {
            WorkOn();
        } catch (const std::bad_alloc&) {
            EndForLackOfMemory();
        }
    }

    void WorkOn() {
        for (;;) {
            std::size_t i = m_next++;
            if (i >= m_inputs.size()) return;
            Result r;
            if (const std::size_t first = m_samePageAs[i]; first != kNone) {
                r.message = InputFailureLine(m_inputs[i], FailWith(Message::SamePage, {MessagePiece::Name(m_outputs[i]),
                                                                                      MessagePiece::Name(m_inputs[first])}));
            } else {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_progress.Show(m_done, QuoteName(m_inputs[i]), false);
                }
                r = ConvertOne(i);
            }
            r.finished = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_results[i] = std::move(r);
            ++m_done;
            ReportInOrder();
            m_progress.Show(m_done, QuoteName(m_inputs[i]), false);
        }
    }

    Result ConvertOne(std::size_t i) {
        ConvertRequest request = m_base;
        request.inputPath = m_inputs[i];
        request.outputPath = m_outputs[i];
        Outcome outcome;
        Result r;
        std::unique_ptr<CheckReport> report;
        if (m_checking) {
            r.report = std::tmpfile();
            if (!r.report) {
                const int error = errno;
                r.message = InputFailureLine(m_inputs[i], Outcome(Failure::Write, Message::SystemReason, {MessagePiece::Reason(error)}, {}, error));
                return r;
            }
            report = std::make_unique<CheckReport>(m_inputs[i], m_checking->format, m_checking->texts, r.report);
            request.checkReport = [&report](const CheckFinding& finding) { report->Add(finding); };
        }
        try {
            ConversionInput input;
            outcome = input.Classify(request);
            const std::string hint = CharsetHintText(input.Hint());
            if (!hint.empty()) r.notice = InputNoticeLine(request.inputPath, hint);
            if (outcome.ok()) outcome = ConvertToHtml(request, input);
        } catch (const std::bad_alloc&) {
            // One input too large for the memory left fails alone; the others go on.
            outcome = Outcome(Failure::Memory, Message::SystemReason, {MessagePiece::Reason(ENOMEM)}, {}, ENOMEM);
        }
        r.ok = outcome.ok();
        if (r.ok) m_written = true;
        if (!r.ok) r.message = InputFailureLine(m_inputs[i], outcome);
        if (report && r.ok) {
            report->Finish();
            r.found = report->Found();
        }
        return r;
    }

    // Prints the notices and failures of the inputs finished so far, in the order of the
    // inputs; called with the mutex held.
    void ReportInOrder() {
        bool erased = false;
        while (m_reported < m_results.size() && m_results[m_reported].finished) {
            Result& r = m_results[m_reported++];
            if (r.report) {
                CopyOut(r.report);
                r.report = nullptr;
                if (r.found) m_failed = true;
            }
            if (r.ok && r.notice.empty()) continue;
            if (!r.ok) m_failed = true;
            if (!erased) m_progress.Erase();
            erased = true;
            if (!r.notice.empty()) std::fprintf(stderr, "%s\n", r.notice.c_str());
            if (!r.ok) std::fprintf(stderr, "%s\n", r.message.c_str());
        }
        if (erased) std::fflush(stderr);
    }

    // Copies a report held in a scratch file to standard output, and closes it.
    static void CopyOut(std::FILE* held) {
        std::rewind(held);
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, held)) > 0) std::fwrite(buffer, 1, n, stdout);
        std::fclose(held);
        std::fflush(stdout);
    }

    const ConvertRequest& m_base;
    const CheckReporting* m_checking;
    const std::vector<std::string>& m_inputs;
    std::vector<Result> m_results;
    std::vector<std::string> m_outputs;
    // The earlier input whose page each input's would be (kNone: none).
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> m_samePageAs;
    ProgressLine m_progress;
    std::mutex m_mutex;
    std::atomic<std::size_t> m_next{0};
    std::size_t m_done = 0;
    std::size_t m_reported = 0;
    bool m_failed = false;
    std::atomic<bool> m_written{false};
};

// A job holds up to four files open at once (its input, its page, the page's target and the
// folder it syncs). More jobs than the open file limit (ulimit -n) leaves room for would fail
// inputs that fewer jobs convert: the number in flight is lowered instead.
int JobsWithinOpenFileLimit(int jobs) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return jobs;
    rlim_t open = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds)) ++open;
        ::closedir(fds);
    } else {
        open = 3;
    }
    constexpr rlim_t kPerJob = 4;
    const rlim_t room = limit.rlim_cur > open + 2 ? (limit.rlim_cur - open - 2) / kPerJob : 0;
    return static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(static_cast<rlim_t>(jobs), room)));
}

// Makes `folder` and the folders above it that are missing; 0, or the errno of the first that
// could not be made. One made meanwhile by another program is taken as it is.
int MakeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return 0;
    if (errno != ENOENT) return errno;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
        if (const int err = MakeFolders(path.substr(0, slash)); err != 0) return err;
    }
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}

}  // namespace

int RunBatch(const ConvertRequest& base, const std::vector<std::string>& inputs, const std::string& folder,
             int jobs, bool* pageWritten, const CheckReporting* checking) {
    if (pageWritten) *pageWritten = false;
    // The folder is made with its parents where missing, as mkdir -p makes it (with the mode the
    // umask leaves); one that cannot be made, or a file of another kind in its place, would fail
    // every input alike: said once, before any is read.
    int err = MakeFolders(folder);
    struct stat st {};
    if (err == 0 && ::stat(folder.c_str(), &st) != 0) err = errno;
    else if (err == 0 && !S_ISDIR(st.st_mode)) err = ENOTDIR;
    // The inputs' pages are named with the folder as it now is (a name that is no file yet is
    // known by its name).
    Batch batch(base, inputs, folder, checking);
    if (err != 0) {
        const std::string text = QuoteName(folder) + ": " + SystemErrorTextUtf8(err);
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }
    const int status = batch.Run(JobsWithinOpenFileLimit(jobs));
    if (pageWritten) *pageWritten = batch.Written();
    return status;
}

}  // namespace korvane::cli
