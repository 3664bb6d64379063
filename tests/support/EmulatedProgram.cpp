// Starts a program built for another machine through its emulator, so that tests that start the
// converter as a program (directly, through /bin/sh or system()) run it in a cross build too.
// Built for the build machine and linked statically: a library preloaded for the target
// (LD_PRELOAD) is handed to the emulated program (qemu -E) and never loaded into this one or
// into the emulator.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// kEmulatedCommand: the emulator with its options, then the program, then a null pointer.
#include "EmulatedCommand.h"

int main(int argc, char** argv) {
    std::vector<const char*> args;
    std::size_t n = 0;
    while (kEmulatedCommand[n] != nullptr) ++n;
    for (std::size_t i = 0; i + 1 < n; ++i) args.push_back(kEmulatedCommand[i]);
    std::string preload;
    if (const char* given = std::getenv("LD_PRELOAD")) {
        preload = std::string("LD_PRELOAD=") + given;
        ::unsetenv("LD_PRELOAD");
        args.push_back("-E");
        args.push_back(preload.c_str());
    }
    args.push_back(kEmulatedCommand[n - 1]);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(args[0], const_cast<char* const*>(args.data()));
    std::perror(args[0]);
    return 127;
}
