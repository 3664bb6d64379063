// Standard input, output and error that the program was started without.
#pragma once

namespace korvane {

// Which of descriptors 0, 1 and 2 were closed when the program started.
struct ClosedStandardDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (read and write), so that
// no file the program opens later takes its number: a page or a scratch file opened as
// descriptor 0 would be read as standard input, and one opened as 1 or 2 would have messages
// written into it. Call it first in main, before anything opens a file. Says which were closed;
// one that cannot be opened stays closed (there is no one to tell).
ClosedStandardDescriptors OpenClosedStandardDescriptors();

}  // namespace korvane
