// The converter's messages for the terminal, and the file names in them: as the bytes the user
// gave, control bytes made visible. The names of the files a run writes, and what tells two
// names of one file apart from two files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/base/Outcome.h"

namespace korvane::cli {

// `name` as it is when it holds no control byte; otherwise quoted as GNU tools quote names for
// the shell: 'a'$'\033''[1m' ($'\n', $'\t' and the like; other control bytes in octal).
std::string QuoteName(std::string_view name);

// The message `id` with `pieces` as UTF-8 for standard error: a file's name as its bytes, with
// QuoteName, never through the code page, which lacks most scripts.
std::string SayOnTerminal(Message id, const MessagePieces& pieces = {});

// The message of `outcome` for standard error (empty when it has none).
std::string SayOnTerminal(const Outcome& outcome);

// `text` (a usage error's reason or a text of the check's report, translated) with each "%s"
// replaced by the next of `values` (none left: nothing) and "%%" by "%". The values are copied
// as they are, so a "%s" in one of them stays.
std::string FillIn(std::string_view text, const std::vector<std::string>& values);

// The line that tells of the failure `outcome` of converting `input`, as UTF-8 for standard
// error: the input's name, ": " and the message; a message that begins with the input's name
// (a split's, on the classic page) as it is.
std::string InputFailureLine(const std::string& input, const Outcome& outcome);

// A notice about `input` (UTF-8): its name, ": " and the notice.
std::string InputNoticeLine(const std::string& input, std::string_view notice);

// What tells the file at `path` apart from the others: an existing file by its device and inode
// (through symbolic links, so that a hard link or a link to it is the same file); a name that is
// no file yet by the name it will be created under, following symbolic links to nothing
// (writing through one creates the file it names).
std::string FileKey(const std::string& path);

// The key of the file descriptor `fd` is open on, as FileKey gives it; empty when it is closed.
std::string DescriptorKey(int fd);

// The page a batch writes for `input` in `folder`: the input's file name without its last
// extension, then ".html" ("data/list.csv" -> "<folder>/list.html").
std::string BatchOutputPath(const std::string& folder, const std::string& input);

}  // namespace korvane::cli
