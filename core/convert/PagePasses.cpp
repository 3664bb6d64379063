#include "core/convert/PagePasses.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/io/AtomicFile.h"
#include "core/io/FileIo.h"
#include "core/io/SystemError.h"

namespace korvane {

Outcome WritePageWhereAsked(const ConvertRequest& request, bool fromFile, PageOfKind& page) {
    PassResult limits;
    const PassResult* checked = nullptr;
    if (page.ChecksFirst()) {
        limits = page.Check();
        if (!limits.read.ok()) return limits.read;
        checked = &limits;
    }
    const Companion* companion = page.Second();
    const bool toFile = !request.outputPath.empty();
    AtomicFile file(request.outputPath, AtomicFile::PipeWithoutReader::Wait, request.turnWait);
    Outcome opened;
    if (toFile) {
        opened = file.Open();
        if (checked && !opened.ok()) return opened;
    }
    AtomicFile second(companion ? companion->path : std::string(), AtomicFile::PipeWithoutReader::Wait,
                      request.turnWait);
    if (companion) {
        // A companion that cannot be written fails the run before anything of the page is.
        if (Outcome o = second.Open(); !o.ok()) return o;
        if (const int error = WriteAll(second.Fd(), companion->bytes)) return second.Commit(error);
    }
    // Puts the page in place (the file's, or standard output's after `error`), then the companion.
    auto finish = [&](int error) -> Outcome {
        if (toFile) {
            if (Outcome o = file.Commit(error); !o.ok()) return o;
        } else if (error != 0) {
            return CannotCreate("-", error);
        }
        return companion ? second.Commit() : Outcome{};
    };
    auto sameTable = [](const PassResult& again, const PassResult& before) {
        return again.split == SplitStatus::Ok && again.rows == before.rows && again.columns == before.columns;
    };
    // The columns a page written again shows: those the pass before found filled, where it did
    // not show them all.
    auto shownAgain = [](const PageResult& before) { return before.showedAll ? ShownColumns{} : before.seen; };

    Spool spool(!toFile && fromFile);
    int target = -1;
    if (!toFile) {
        target = spool.fd;
    } else if (opened.ok()) {
        // A regular file (or one in memory) can be emptied and written again.
        struct stat st {};
        if (::fstat(file.Fd(), &st) == 0 && S_ISREG(st.st_mode)) target = file.Fd();
    }
    ShownColumns shown;
    bool shownKnown = false;
    if (target >= 0) {
        const PageOut out{target, target == file.Fd(), target == spool.fd ? &spool : nullptr};
        const PageResult first = page.Write(out, checked ? limits.columns : -1, {});
        if (!first.pass.read.ok()) return first.pass.read;
        if (first.pass.split != SplitStatus::Ok) return first.pass.splitFailure;
        if (checked && !sameTable(first.pass, limits)) return ChangedWhileRead();
        int error = first.writeError;
        // Should a later line be wider, or fill a column the first lines left empty, the page is
        // written once more with the widest, showing every column filled.
        if (error == 0 && (first.pass.columns > first.paddedTo || !first.showedAll)) {
            error = out.spool ? out.spool->Restart()
                              : (::ftruncate(target, 0) != 0 || ::lseek(target, 0, SEEK_SET) != 0 ? errno : 0);
            if (error == 0) {
                const PageResult again = page.Write(out, first.pass.columns, shownAgain(first));
                if (!again.pass.read.ok()) return again.pass.read;
                if (!sameTable(again.pass, first.pass) || !again.showedAll) return ChangedWhileRead();
                error = again.writeError;
            }
        }
        if (toFile) return finish(error);
        // Every pass is over and found the file unchanged: the page may go out.
        if (error == 0) return finish(spool.CopyTo(1));
        // No room for the page in the scratch file nor in memory: the text split whole, so the
        // page goes out straight with the table it has, as below.
        limits = first.pass;
        checked = &limits;
        shown = shownAgain(first);
        shownKnown = true;
    }

    if (!checked) {
        // Standard output, a device or a pipe cannot take a page back: the limits are checked in
        // a pass of their own first, so that a failure writes nothing at all.
        limits = page.Check();
        if (!limits.read.ok()) return limits.read;
        // A page that cannot be written is said after the text's own failure, as before.
        if (!opened.ok()) return opened;
    }
    // The check found the columns filled, where the kind looks; the page shows those.
    if (!shownKnown) shown = limits.filled.end >= 0 ? limits.filled : ShownColumns{0, 0};
    const PageResult written = page.Write(PageOut{toFile ? file.Fd() : 1, toFile}, limits.columns, shown);
    if (!written.pass.read.ok()) return written.pass.read;
    // A line that filled a column the check did not find was written after it.
    if (!sameTable(written.pass, limits) || !written.showedAll) return ChangedWhileRead();
    return finish(written.writeError);
}

}  // namespace korvane
