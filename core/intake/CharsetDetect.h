// Telling the charset of a file from its bytes: every decision on it is made here, the UTF-16
// statistic of the AUTO setting, the tests of Detect, and the byte-order marks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/Charset.h"

namespace korvane {

// Whether `bytes` (a whole file) look like UTF-16 little-endian text; see the rule in the source.
bool LooksLikeUtf16Le(std::string_view bytes);

// The statistic of LooksLikeUtf16Le over code units given one at a time: every unit of a file
// without its mark, up to its first zero unit.
class Utf16Tally {
public:
    void Add(char16_t unit);
    // Adds the `count` little-endian units at `units`, none of them zero.
    void AddUnits(const unsigned char* units, std::size_t count);
    bool LooksLikeUtf16() const;
    // Whether LooksLikeUtf16 stays false however the next `unitsLeft` units (at most) turn out:
    // too many units so far are not text for the rest to make up.
    bool CannotLookLikeUtf16(std::size_t unitsLeft) const;

private:
    std::size_t m_units = 0;
    std::size_t m_zeroHigh = 0;
    std::size_t m_zeroLow = 0;
    std::size_t m_plausible = 0;
    bool m_highPending = false;  // the last unit was a high surrogate
};

// Valid multi-byte characters needed for every stray byte (one that begins no valid UTF-8
// sequence) in a text that is still taken as UTF-8.
constexpr std::size_t kStrayBytesPer = 16;

// True when `bytes` begin with the UTF-8 mark, or hold at least one valid multi-byte sequence
// and at most one stray byte for every kStrayBytesPer of them.
bool LooksLikeUtf8(std::string_view bytes);

// LooksLikeUtf8 over a text given in pieces of any size: Add each piece (`last` for the final
// one), then ask.
class Utf8Tally {
public:
    void Add(std::string_view bytes, bool last);
    bool LooksLikeUtf8() const;
    // Whether LooksLikeUtf8 stays false however the next `bytesLeft` bytes (at most) turn out:
    // there is no mark, and more stray bytes than the rest could make up for.
    bool CannotLookLikeUtf8(std::size_t bytesLeft) const;
    // What the survey has counted so far, and where it is within a sequence: the same for a text
    // given whole or in pieces.
    struct Counts {
        std::size_t multiByte, stray;
        unsigned char state;
        bool operator==(const Counts&) const = default;
    };
    Counts Counted() const;

private:
    std::size_t m_multiByte = 0;
    std::size_t m_stray = 0;
    bool m_started = false;
    bool m_mark = false;
    std::string m_head;         // the text's first bytes, up to the length of the mark
    unsigned char m_state = 0;  // where the survey is within a sequence the last piece ended in
};

// The charset a file is read in under Charset::Auto or Charset::Detect, decided from its bytes
// given in order, in pieces of any size (see DetectCharset for the rule; Auto is its UTF-16 test
// alone). The statistics look at the text before the first zero code unit; of what follows, only
// whether it is all zero bytes counts, which the caller finds out (it may be a sparse file or an
// endless stream) and tells Decide.
//
// Knowing the file's size, the decision reads less. The UTF-8 survey stops once the rest of the
// file could not bring the stray bytes back under the rule's share. With `unitsDeferred` the
// UTF-16 statistic is put off: text of a code page has no zero bytes, and without one no code
// unit has a zero high byte, which the UTF-16 test asks for; so the bytes are only searched for a
// zero byte, and when one is met the caller decides again from the start without deferring
// (see NeedsSecondLook).
class CharsetDecision {
public:
    static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);
    explicit CharsetDecision(Charset mode, std::size_t totalBytes = kUnknownSize, bool unitsDeferred = false)
        : m_mode(mode), m_total(totalBytes), m_deferred(unitsDeferred && totalBytes != kUnknownSize) {}
    // Adds the next bytes of the file; `last` when nothing follows.
    void Add(std::string_view bytes, bool last);
    // A mark has decided: nothing more needs to be added.
    bool Settled() const { return m_littleMark || m_bigMark; }
    // The first zero code unit has been met, at the offset TextEnd() of the file; what follows
    // it is not looked at.
    bool TextEnded() const { return m_textEnd != kNoEnd; }
    std::size_t TextEnd() const { return m_textEnd; }
    // Whether the decision is Ansi however the rest of the file (of the size given) turns out,
    // so that the rest need not be read: Shift_JIS text with many bytes that are not text as
    // UTF-16 is known for what it is after a part of it. Decide then says Ansi.
    bool Foregone() const;
    // The UTF-16 statistic was put off and a zero byte has been met: the decision must be made
    // again from the first byte, without deferring. Nothing more needs to be added.
    bool NeedsSecondLook() const { return m_deferred && m_zeroMet; }
    // Unicode, Utf8 or Ansi; `restZero`: only zero bytes follow the text's end (or it was not met).
    Charset Decide(bool restZero) const;
    // Detect reads a file with the big endian mark as UTF-16 with the bytes of each unit swapped.
    bool SwapBytes() const { return m_bigMark; }

private:
    static constexpr std::size_t kNoEnd = static_cast<std::size_t>(-1);
    bool Utf8Possible() const;

    Charset m_mode;
    std::size_t m_total;       // the file's size, or kUnknownSize
    bool m_deferred;           // the UTF-16 statistic is put off until a zero byte is met
    bool m_zeroMet = false;
    std::size_t m_offset = 0;  // bytes added so far
    std::string m_start;       // the file's first two bytes
    bool m_littleMark = false;
    bool m_bigMark = false;
    bool m_oddPending = false;  // a byte waits for the other half of its code unit
    unsigned char m_odd = 0;
    std::size_t m_textEnd = kNoEnd;
    Utf16Tally m_utf16;
    Utf8Tally m_utf8;
    bool m_utf8Done = false;  // the first zero byte has been met
    bool m_utf8Out = false;   // the survey can no longer find UTF-8, and has stopped
};

// CharsetDecision's first look with the UTF-16 statistic put off, at a file cut into parts that
// are each read apart from the others (on threads of their own): whether a part holds a zero
// byte, and Detect's UTF-8 survey of its bytes. A part's survey begins at its first byte that is
// no continuation byte: such a byte ends any sequence the part before left under way and is read
// afresh, so the bytes before it are all a join needs of what came before. PartsJoined takes the
// parts in order and gives the decision the first look over the whole file gives.
class PartSurvey {
public:
    // `utf8`: the UTF-8 survey is taken (Detect), not only the search for a zero byte (Auto).
    explicit PartSurvey(bool utf8 = true) : m_survey(utf8) {}
    // The next bytes of the part.
    void Add(std::string_view bytes);
    // The survey is no longer needed (PartsJoined::Utf8Out): only zero bytes are looked for.
    void StopSurvey() { m_survey = false; m_surveyStopped = true; }
    bool ZeroMet() const { return m_zero; }
    bool SurveyStopped() const { return m_surveyStopped; }
    // What a join reads: the part's length and first three bytes, the continuation bytes it
    // begins with (their count, and the first four of them), whether another byte follows
    // them, and the survey from that byte on.
    std::size_t Bytes() const { return m_bytes; }
    std::string_view Head() const { return m_head; }
    std::size_t Leading() const { return m_leading; }
    unsigned char Lead(std::size_t k) const { return m_lead[k]; }
    bool Begun() const { return m_begun; }
    Utf8Tally::Counts Counted() const { return m_tally.Counted(); }

private:
    bool m_survey;
    bool m_surveyStopped = false;
    bool m_zero = false;
    std::size_t m_bytes = 0;
    std::string m_head;          // the part's first three bytes
    std::size_t m_leading = 0;   // continuation bytes before the first other byte
    unsigned char m_lead[4] = {};  // the first of them
    bool m_begun = false;        // a byte other than a continuation byte was met
    Utf8Tally m_tally;           // the survey from that byte on
};

// The parts of one file joined in order, as CharsetDecision(mode, totalBytes, true) would have
// read them. A file with a mark FF FE (or FE FF under Detect) is not for parts: the first look
// there reads only its first piece.
class PartsJoined {
public:
    PartsJoined(Charset mode, std::size_t totalBytes) : m_mode(mode), m_total(totalBytes) {}
    // The next part, all of it added; one whose survey was stopped only once Utf8Out.
    void Join(const PartSurvey& part);
    // A zero byte was met: the decision is made again from the first byte, without deferring
    // (CharsetDecision::NeedsSecondLook).
    bool NeedsSecondLook() const { return m_zero; }
    // However the parts not joined yet turn out, the survey cannot find UTF-8: they need none.
    bool Utf8Out() const { return m_out; }
    std::size_t JoinedBytes() const { return m_bytes; }
    // Once every part is joined and no zero byte met: Utf8 or Ansi.
    Charset Decide() const;

private:
    Charset m_mode;
    std::size_t m_total;
    std::size_t m_bytes = 0;
    bool m_zero = false;
    bool m_out = false;
    std::string m_head;  // the file's first three bytes
    bool m_mark = false;
    unsigned char m_state = 0;
    std::size_t m_multiByte = 0;
    std::size_t m_stray = 0;
};

// True when `bytes` begin with the big endian UTF-16 mark FE FF.
bool HasUtf16BeMark(std::string_view bytes);

// Swaps the two bytes of every UTF-16 code unit in place: big endian becomes little endian.
void SwapUtf16Bytes(char* data, std::size_t size);

// The charset a whole file is read in under Charset::Detect: Unicode, Utf8 or Ansi; the order
// of the tests is given in the source.
Charset DetectCharset(std::string_view bytes);

}  // namespace korvane
