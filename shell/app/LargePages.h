// The window's allocator setting for pages of tens of megabytes.
#pragma once

namespace korvane {

// Starts the program again (same arguments) with glibc's allocator told to back its blocks with
// transparent huge pages, unless the user's GLIBC_TUNABLES says otherwise. Copying, cutting,
// pasting or undoing a large page allocates and touches blocks of tens of megabytes, and a
// fault on every 4 KiB page of them is what keeps the window busy for seconds. In the restarted
// program it puts the environment back as the user had it, so the preview's engine processes
// start as before. Returns in the restarted program, or where the restart is not possible.
void RestartWithLargePages(char** argv);

}  // namespace korvane
