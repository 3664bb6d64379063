// The result of a core operation that can fail: what kind of failure it was, and what to tell the
// user about it, as a message and its pieces; each edge (the window, the converter) renders it.
#pragma once

#include <string>
#include <utility>

#include "core/base/Message.h"

namespace korvane {

// What went wrong. Cancelled means the user chose to stop: there is nothing to show.
enum class Failure { None, Cancelled, Read, Split, Write, Memory };

struct [[nodiscard]] Outcome {
    Failure failure = Failure::None;
    Message message = Message::None;  // Message::None when there is no failure or it was cancelled
    MessagePieces pieces;             // what fills the message's places, in turn
    std::string path;                 // the file the failure concerns, as the file system names it; may be empty
    int error = 0;                    // the system's error code behind the failure, 0 when there is none

    Outcome() = default;
    Outcome(Failure kind, Message id, MessagePieces with = {}, std::string file = {}, int err = 0)
        : failure(kind), message(id), pieces(std::move(with)), path(std::move(file)), error(err) {}

    bool ok() const { return failure == Failure::None; }
    // True when the failure has a message for the user (every failure but a cancel).
    bool HasMessage() const { return failure != Failure::None && failure != Failure::Cancelled; }

    static Outcome Success() { return {}; }
    static Outcome Cancel() { return {Failure::Cancelled, Message::None}; }
};

}  // namespace korvane
