// The bytes of an input: opening it, bounded reads, and their failures. What the bytes say is
// decided and decoded above, in TextSource; the reader knows only where bytes come from and how
// many it may take.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Limits.h"
#include "core/base/Outcome.h"
#include "core/intake/ReadWitness.h"

namespace korvane {

// The most bytes a stream read whole may take: UTF-16 or UTF-8 may spend four bytes on one byte
// of its code page text (an emoji in UTF-16 for its "?", half-width kana take three in UTF-8).
// A stream that goes on past it is refused.
constexpr std::size_t kMaxStreamBytes = 4 * kMaxSourceBytes + 4;
// The most bytes of a stream held in memory: the window's size bound (and the byte that shows a
// text past it). A longer stream goes on in a scratch file.
constexpr std::size_t kMaxHeldStreamBytes = kMaxSourceBytes + 1;

// Opens the input `path` for reading, without waiting for the writer of a pipe: -1 with errno
// set when it cannot be opened.
int OpenInput(const std::string& path);

// The message for a failed open with error code `err`: Message::NoSuchFile,
// Message::TooManyOpenFiles, Message::AccessDenied, or Message::CannotRead.
Message OpenErrorMessage(int err);

// Reads up to `size` bytes of `fd` to `to`, as read(2) does, going on after an interruption. A
// read that would wait (a descriptor someone left non-blocking) waits for the data instead; with
// `idleMilliseconds` of 0 or more, no longer than that for each read: then -1 with ETIMEDOUT.
ssize_t ReadSome(int fd, char* to, std::size_t size, int idleMilliseconds = -1);

// Bytes in zeroed anonymous memory, followed by some zero bytes more. Only the pages that are
// filled become resident, and growing it moves no bytes.
class ReadBuffer {
public:
    ReadBuffer() = default;
    ~ReadBuffer();
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    // Room for `bytes` bytes; false when the memory is not there.
    bool Reserve(std::size_t bytes);
    // Appends `bytes`, growing as needed; false when the memory is not there.
    bool Append(std::string_view bytes);
    // The room reserved after the bytes held, and the bytes put there.
    char* End() { return m_map + m_length; }
    std::size_t Room() const;
    void Added(std::size_t count) { m_length += count; }
    // Forgets the bytes held, keeping the memory.
    void Clear() { m_length = 0; }
    // Forgets the bytes held and gives back their memory.
    void Free();
    std::string_view View() const { return {m_map, m_length}; }
    // Gives up the memory, which the caller unmaps (`capacity` bytes at the address returned).
    char* Release(std::size_t& capacity);

private:
    char* m_map = nullptr;
    std::size_t m_capacity = 0;  // bytes mapped
    std::size_t m_length = 0;    // bytes held
};

// Where a text can end early, so that reading a stream may stop there: at its first zero byte
// (Shift_JIS, UTF-8) or at its first zero code unit (UTF-16, and the tests of AUTO and Detect).
// None: zero bytes are text too (the HTML5 page's), and only the stream's end ends it.
enum class TextStop { ZeroByte, ZeroUnit, None };

// The bytes of one input, read from the start as often as they are asked for. Two kinds:
//  - a regular file, read again for each pass, up to the size it had when it was opened; every
//    pass is compared with the passes before it and with the file's status (see ReadWitness);
//  - a stream (standard input, a pipe, a device, a file that reports no size), read once whole
//    into memory of its own, which each pass reads.
class ByteSource {
public:
    ByteSource() = default;
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // How much of a stream may be read (see LoadStream).
    struct Bound {
        std::size_t limit;
        TextStop stop;
    };

    // Opens the input `path`, without waiting: a regular file with a size is read as often as it
    // is asked for, one without a size once, as a stream within `bound`. Anything else (a pipe, a
    // device or a folder, which the window could wait on) is refused with
    // Message::CannotRead; a failed open fails with OpenErrorMessage's message, the path and
    // the error code.
    Outcome OpenFile(const std::string& path, Bound bound);
    // The same for `fd`, the input opened by OpenInput, which the source now owns (and closes).
    Outcome OpenFile(int fd, Bound bound);
    // Reads the open `fd` (kept open by the caller until the text's charset is decided) to its
    // end, or through the read where the text's `bound.stop` is met, no further than
    // `bound.limit` bytes: into memory up to kMaxHeldStreamBytes, and on into a scratch file
    // past them (a regular file is read as a file instead). Where no scratch file takes them,
    // a stream longer than kMaxHeldStreamBytes is too large. Fails with Message::TooLarge when the
    // limit is met first, with the memory message, with Message::CannotRead for a read error, and,
    // with `idleMilliseconds` of 0 or more, with Message::InputIdle
    // when the stream gives nothing for that long.
    Outcome LoadStream(int fd, Bound bound, int idleMilliseconds);
    // Reads the open `fd` as LoadStream does, but with no limit and into a scratch file (see
    // OpenScratchFile), which is then read as a regular file is, as often as it is asked for:
    // a stream of any length takes no more memory than a file. Where no scratch file can be
    // made, or it cannot take the bytes (a full disk), LoadStream's way within `bound`. Fails as
    // LoadStream does.
    Outcome SpillStream(int fd, Bound bound, int idleMilliseconds);

    bool IsFile() const { return m_fd >= 0; }
    // The file's size, or the bytes of the stream held.
    std::size_t Size() const { return IsFile() ? m_size : m_stream.View().size(); }

    // Starts a pass from the first byte; fails with Message::CannotRead.
    Outcome BeginPass();
    // The next bytes of the pass, up to `size` of them to `to`: `got` is 0 at the end. Fails with
    // Message::CannotRead for a read error, and with Message::ChangedWhileRead
    // once a file's bytes differ from those an earlier pass read.
    Outcome Read(char* to, std::size_t size, std::size_t& got);
    // Ends the pass: fails with Message::ChangedWhileRead when the file has changed.
    Outcome EndPass();
    // A pass over a file read in parts, on several threads at once, rather than in order: each
    // part is read with ReadPartAt and the witness's digest of each block taken with BlockDigest
    // (neither changes the source, so threads may call them side by side); EndPassInParts
    // then ends the pass with the digests of every block, in order (none: the pass was left
    // early, as EndPass after reading nothing). Only for a file whose bytes all lie in it
    // (ReadsInParts): not a stream, nor one moved to a scratch file that it goes on after.
    bool ReadsInParts() const { return IsFile() && !m_spilledStream; }
    // Up to `size` bytes from `offset`, no further than Size(); fails with Message::CannotRead.
    Outcome ReadPartAt(std::size_t offset, char* to, std::size_t size, std::size_t& got) const;
    std::uint64_t BlockDigest(std::size_t block, std::string_view bytes) const {
        return m_witness.BlockDigest(block, bytes.data(), bytes.size());
    }
    // Fails with Message::ChangedWhileRead as EndPass does.
    Outcome EndPassInParts(const std::vector<std::uint64_t>& digests);
    // Whether everything after the text's end is zero bytes (a last byte of an odd length aside,
    // which belongs to no code unit): the AUTO test's rule (3). `held` are the bytes the pass has
    // read after the end and the caller has not looked at. The holes of a sparse file are skipped
    // unread; a stream that goes on past kMaxStreamBytes fails with the size message.
    Outcome RestIsZero(std::string_view held, bool& zero);

    // The questions asked about a text's zero bytes once it has been read: they read the bytes
    // again (a file's from the file, skipping the holes of a sparse one; a stream's held bytes,
    // never more of the stream). Each fails as Read does.
    // Where the last byte other than zero ends (0: none); `unit` is 2 for UTF-16, whose code
    // unit it ends.
    Outcome EndOfNonZero(std::size_t unit, std::size_t& end);
    // Whether a byte other than zero comes after the first `offset` bytes.
    Outcome NonZeroAfter(std::size_t offset, bool& found);
    // The line feeds in the first `end` bytes: bytes, or UTF-16 code units (`unit` 2, their
    // bytes swapped with `swap`).
    Outcome CountLineFeeds(std::size_t end, std::size_t unit, bool swap, std::size_t& count);

private:
    // Holds a stream in memory after `spilled` bytes of it went to the scratch file, and `last`
    // did not fit there (`stopped`: the text ended in them); then reads the rest as LoadStream.
    // Moves a stream past kMaxHeldStreamBytes from memory to a scratch file and reads the rest
    // of `fd` there, as LoadStream does.
    Outcome MoveToScratch(int fd, const struct stat& st, Bound bound);
    Outcome HoldInMemory(int scratch, std::size_t spilled, std::string_view last, bool stopped, int fd, Bound bound,
                         int idleMilliseconds);

    // A regular file.
    int m_fd = -1;
    std::size_t m_size = 0;
    ReadWitness m_witness;
    // A stream, and how the rest of it is read while its charset is decided.
    ReadBuffer m_stream;
    int m_streamFd = -1;
    bool m_streamRegular = false;
    std::size_t m_streamSize = 0;
    int m_idleMilliseconds = -1;
    int m_ownStreamFd = -1;        // a file read as a stream, opened here
    bool m_spilledStream = false;  // a stream moved to a scratch file, which its text ends in
    // The pass under way.
    std::size_t m_offset = 0;
};

}  // namespace korvane
