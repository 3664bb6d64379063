// Writing a file so that it is replaced whole or not at all.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/Outcome.h"

namespace korvane {

// Writes a file as the shell's ">" would, made atomic where the target is a regular file:
// - a regular file (or none yet): the page goes into an unnamed temporary file in the target's
//   folder; Commit syncs it and puts it in place under the target's name, then syncs the folder.
//   A failure before, or a destruction without Commit, leaves the target as it was and nothing
//   behind. A symbolic link stays a link: the file it names is replaced. A replaced file keeps
//   its owner, group and permissions where the system allows (never its set-user-ID and
//   set-group-ID bits), else it gets the permissions of a new file.
// - a writable file in a folder the user cannot write, or in a sticky folder that does not let
//   the user replace it: the page is completed in a temporary file elsewhere first, then
//   copied into the file in place, so that only a failure of that copy can damage it. Writers
//   of one file take turns (a lock on the file), so that it always holds one whole page; how
//   long one waits for another program's turn to end is the caller's TurnWait. The room the
//   copy needs is proven before the first byte of the old page is overwritten, also where the
//   file system writes an overwritten block anew (copy on write), else the copy fails with
//   ENOSPC and the file holds the old page.
// - a device, a pipe or anything else that is no regular file: written into directly.
// A file the user may not write is refused, as ">" refuses it.
// How long a page written in place waits while another program holds its file (a lock, which
// any program that may read the file can take). When the wait ends without a turn, the write
// fails with EBUSY (its reason said by Message::SystemReason) and the file holds the old page.
struct TurnWait {
    std::chrono::milliseconds limit{0};  // 0: no wait, a held file fails at once
    // Called once, with the path as given, when the file is found held and the wait begins.
    std::function<void(const std::string& path)> waiting;
};

class AtomicFile {
public:
    // What Open does with a pipe that has no reader yet.
    enum class PipeWithoutReader { Wait, Refuse };
    explicit AtomicFile(std::string path, PipeWithoutReader pipe = PipeWithoutReader::Wait, TurnWait turn = {})
        : m_path(std::move(path)), m_turn(std::move(turn)), m_waitForReader(pipe == PipeWithoutReader::Wait) {}
    ~AtomicFile() { Abort(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Opens what the page is written to; fails with Message::CannotCreate (the path and the reason),
    // or with the memory message. A pipe without a reader is waited for, as ">" waits.
    Outcome Open();
    int Fd() const { return m_fd; }
    // Syncs, closes and puts the page in place; `writeError` is an errno from writing (0 when
    // the writes succeeded). Fails with the same message as Open.
    Outcome Commit(int writeError = 0);
    // Drops the page written so far; the target stays as it was.
    void Abort();

private:
    enum class Way { Replace, InPlace, Direct };
    int Publish();
    void ForgetNamed(bool remove);

    std::string m_path;    // as given, for messages
    TurnWait m_turn;
    std::string m_target;  // the file replaced: the path with its links followed
    std::string m_named;   // a temporary file's name while it has one
    int m_slot = -1;       // where RemoveTemporaryFilesNow finds that name
    int m_fd = -1;         // what the page is written to
    int m_targetFd = -1;   // InPlace: the target, open for writing
    bool m_unnamed = false;  // m_fd is a temporary file without a name yet
    bool m_targetExists = false;
    bool m_waitForReader;
    Way m_way = Way::Replace;
};

// Writes `bytes` to `path` through an AtomicFile. A pipe without a reader is refused at once
// instead of waited for, and so is a file another program holds (EBUSY), so that the window
// never hangs on either.
Outcome WriteFileAtomically(const std::string& path, std::string_view bytes);
// The same with the pipe rule `pipe` and waiting for a held file as `turn` says (the converter's
// second outputs: a pipe's reader is waited for, as ">" waits).
Outcome WriteFileAtomically(const std::string& path, std::string_view bytes, AtomicFile::PipeWithoutReader pipe,
                            const TurnWait& turn);

// A file for the program's own use that no other program can open by a name: unnamed in the
// temporary folder where the file system allows, else removed as soon as it is made, else in
// memory. Its descriptor (read and write, closed on exec), or -1 with errno set.
int OpenScratchFile();

}  // namespace korvane
