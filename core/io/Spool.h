// A scratch file that holds a page for standard output until it may go out.
#pragma once

#include <string>

namespace korvane {

// A page for standard output from a file first goes to a scratch file: standard output cannot
// take a page back, and the file is checked for changes only as a pass over it ends. Closed
// when it goes; `fd` is -1 where no scratch file is wanted or none can be made (the page then
// goes out directly).
struct Spool {
    int fd = -1;
    // The end of the page that did not fit into the file (a full disk), held in memory.
    std::string held;
    explicit Spool(bool wanted);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    // Empties the file and what is held, for the page to be written again; 0 or an errno.
    int Restart();
    // Copies the page it holds (the file, then what is held) to `to`; 0 or the errno of a
    // failed read or write.
    int CopyTo(int to) const;

private:
    int CopyFileTo(int to) const;
};

}  // namespace korvane
