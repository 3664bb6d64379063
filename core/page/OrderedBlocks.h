// Output made in blocks on a few threads and written in the order it was asked for: the caller
// records what to write (bytes as they are, and items a render function turns into bytes), a
// block at a time; workers render the blocks side by side, and the rendered blocks go into the
// sink in the order they were recorded, put there by one thread at a time (a worker or the
// caller), so that the caller goes on while a write waits. A bounded number of blocks is in
// flight, so that memory stays flat however long the output is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/ByteSink.h"

namespace korvane {

// What a block holds: the recorded texts one after the other, and each item's tag and size; a
// negative tag is bytes written as they are.
struct RecordedBlock {
    struct Item {
        std::int32_t tag;
        std::uint32_t size;
    };
    std::string text;
    std::vector<Item> items;
    // Calls `bytes(text)` for each run of bytes as they are and `item(tag, text)` for each item.
    template <class Bytes, class ItemFn>
    void Replay(Bytes&& bytes, ItemFn&& item) const {
        std::size_t at = 0;
        for (const Item& it : items) {
            const std::string_view piece(text.data() + at, it.size);
            at += it.size;
            if (it.tag < 0) bytes(piece);
            else item(static_cast<int>(it.tag), piece);
        }
    }
};

class OrderedBlocks {
public:
    // Renders a block: appends its bytes to `out`. Called on the workers, and on the caller's
    // thread when it would otherwise wait; it reads only what stays as it is while blocks fly.
    using Render = std::function<void(const RecordedBlock& block, std::string& out)>;
    struct Sizes {
        int workers = 1;                         // threads that render
        std::size_t blockItems = 8192;           // a block is handed on after this many items
        std::size_t blockBytes = 256 << 10;      // or this many bytes of recorded text
    };

    // Starts the workers; where none can be had (or the build has no threads), Running() is
    // false and nothing may be recorded.
    OrderedBlocks(ByteSink& out, Render render, Sizes sizes);
    // Stops the workers; what was recorded and not drained is dropped.
    ~OrderedBlocks();
    OrderedBlocks(const OrderedBlocks&) = delete;
    OrderedBlocks& operator=(const OrderedBlocks&) = delete;

    bool Running() const { return m_state != nullptr; }
    void Bytes(std::string_view bytes);
    void Item(int tag, std::string_view text);
    // Everything recorded is rendered and in the sink, in order, and no other thread touches the
    // sink until more is recorded. A failure of a render (memory) or of the sink is thrown here,
    // or from a later Bytes or Item.
    void Drain();

private:
    struct State;
    void HandOn();

    std::unique_ptr<State> m_state;
    RecordedBlock* m_current = nullptr;
    std::size_t m_itemsPerBlock;
    std::size_t m_bytesPerBlock;
};

}  // namespace korvane
