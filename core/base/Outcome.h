// The result of a core operation that can fail: what kind of failure it was, and the user's text.
#pragma once

#include <string>
#include <utility>

namespace korvane {

// What went wrong. Cancelled means the user chose to stop: there is nothing to show.
enum class Failure { None, Cancelled, Read, Split, Write, Memory };

struct [[nodiscard]] Outcome {
    Failure failure = Failure::None;
    std::string message;  // the user's text, Shift_JIS; empty when there is no failure or it was cancelled
    std::string path;     // the file the failure concerns, as the file system names it; may be empty
    int error = 0;        // the system's error code behind the failure, 0 when there is none

    Outcome() = default;
    Outcome(Failure kind, std::string text, std::string file = {}, int err = 0)
        : failure(kind), message(std::move(text)), path(std::move(file)), error(err) {}

    bool ok() const { return failure == Failure::None; }
    // True when the failure has a message for the user (every failure but a cancel).
    bool HasMessage() const { return failure != Failure::None && failure != Failure::Cancelled; }

    static Outcome Success() { return {}; }
    static Outcome Cancel() { return {Failure::Cancelled, {}}; }
    static Outcome Failed(Failure kind, std::string text) { return {kind, std::move(text)}; }
};

}  // namespace korvane
