#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace mirava {

/// Cuts a byte stream into the lines of a measurement file the way the program has always read them:
/// a line feed ends a line and is not kept, a carriage return is dropped wherever it stands, the end
/// of the data (or a read error) ends a line, and after 511 kept bytes the line ends and the following
/// bytes start the next one. The bytes are read in large blocks and ordinary lines are handed out in
/// place, without a copy.
class LineReader {
public:
    /// Fills buf with up to n bytes; returns the count, 0 at the end of the data, below 0 on an error
    /// (which ends the data like the end of the file).
    using ByteSource = std::function<std::ptrdiff_t(char* buf, std::size_t n)>;

    /// Most bytes a line keeps.
    static constexpr std::size_t kMaxLine = 511;
    /// Bytes asked from the source at a time.
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    /// Bytes held in memory as a source, handed out `step` bytes at most per call (never more than
    /// asked). The bytes must outlive the source.
    static ByteSource fromMemory(std::string_view data, std::size_t step = kBlockSize);

    /// `source` is called until it reports the end; `afterBlock`, when set, runs after each block read.
    explicit LineReader(ByteSource source, std::function<void()> afterBlock = {});

    /// The next line, 0 to 511 bytes. An empty view means an empty line or the end of the data. The
    /// view stays valid until the next call.
    std::string_view next();

    /// Whether the last call of next() found no byte left: the end of the data rather than an empty
    /// line.
    bool ended() const { return m_ended; }
    /// Bytes of the data cut into lines so far, line ends and dropped carriage returns included.
    std::uint64_t consumed() const { return m_fetched - (m_end - m_pos); }
    /// Bytes that may be read past the end of the line last returned (they are not part of it), so a
    /// parser may load a few bytes at a time without looking for the end first.
    std::size_t slack() const { return m_slack; }

private:
    bool refill();
    int getByte();
    std::string_view slowLine();

    ByteSource m_source;
    std::function<void()> m_afterBlock;
    std::unique_ptr<char[]> m_buffer; ///< kBlockSize + room for the unread rest of the last block
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    bool m_ended = false;
    std::uint64_t m_fetched = 0; ///< bytes received from the source
    std::size_t m_slack = 0;
    /// Lines that need carriage returns removed or are cut at 511 bytes, with zeroed room after them.
    char m_line[kMaxLine + 1 + 16] = {};
};

} // namespace mirava
