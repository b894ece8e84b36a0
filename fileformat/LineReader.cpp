#include "fileformat/LineReader.h"

#include <algorithm>
#include <cstring>

namespace mirava {

namespace {
// The longest stretch that can still be one ordinary line: 511 bytes, CR, LF.
constexpr std::size_t kWindow = LineReader::kMaxLine + 2;
} // namespace

LineReader::ByteSource LineReader::fromMemory(std::string_view data, std::size_t step) {
    return [data, step, pos = std::size_t{0}](char* buf, std::size_t n) mutable -> std::ptrdiff_t {
        const std::size_t k = std::min({n, step, data.size() - pos});
        std::copy_n(data.data() + pos, k, buf);
        pos += k;
        return static_cast<std::ptrdiff_t>(k);
    };
}

LineReader::LineReader(ByteSource source, std::function<void()> afterBlock)
    : m_source(std::move(source)), m_afterBlock(std::move(afterBlock)),
      m_buffer(std::make_unique_for_overwrite<char[]>(kBlockSize + kWindow)) {}

bool LineReader::refill() {
    if (m_atEnd) return false;
    // refill runs only with fewer than kWindow bytes unread; they move to the front.
    const std::size_t rest = m_end - m_pos;
    std::memmove(m_buffer.get(), m_buffer.get() + m_pos, rest);
    m_pos = 0;
    m_end = rest;
    const std::ptrdiff_t n = m_source(m_buffer.get() + rest, kBlockSize);
    if (n <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += static_cast<std::size_t>(n);
    m_fetched += static_cast<std::uint64_t>(n);
    if (m_afterBlock) m_afterBlock();
    return true;
}

int LineReader::getByte() {
    if (m_pos == m_end && !refill()) return -1;
    return static_cast<unsigned char>(m_buffer[m_pos++]);
}

std::string_view LineReader::next() {
    if (m_end - m_pos < kWindow) refill();
    m_ended = m_pos == m_end;
    if (m_ended) {
        m_slack = 0;
        return {};
    }
    const char* const p = m_buffer.get() + m_pos;
    const std::size_t avail = m_end - m_pos;
    const std::size_t window = avail < kWindow ? avail : kWindow;
    if (const auto* lf = static_cast<const char*>(std::memchr(p, '\n', window))) {
        std::size_t len = static_cast<std::size_t>(lf - p);
        if (len > 0 && p[len - 1] == '\r') --len;
        // Ordinary line: fewer than 511 bytes (a 511th byte ends the line before its line feed) and
        // no carriage return but the one before the line feed.
        if (len < kMaxLine && std::memchr(p, '\r', len) == nullptr) {
            m_pos += static_cast<std::size_t>(lf - p) + 1;
            m_slack = avail - len;
            return {p, len};
        }
    }
    return slowLine();
}

std::string_view LineReader::slowLine() {
    std::size_t n = 0;
    while (n < kMaxLine) {
        const int c = getByte();
        if (c < 0 || c == '\n') break;
        if (c == '\r') continue;
        m_line[n++] = static_cast<char>(c);
    }
    m_line[n] = '\0';
    m_slack = sizeof m_line - n;
    return {m_line, n};
}

} // namespace mirava
