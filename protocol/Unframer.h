#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace mirava {

/// Cuts one channel's notification byte stream into frames: '{' opens a frame, '}' closes it, '|'
/// escapes the next byte (stored XOR 0x20). Braces always delimit, also right after an escape.
/// A frame longer than 256 bytes is cut at 256 bytes. State survives between notifications, so a
/// frame may span several of them.
class Unframer {
public:
    static constexpr int kCapacity = 256;
    static constexpr std::uint8_t kOpen = 0x7B;
    static constexpr std::uint8_t kClose = 0x7D;
    static constexpr std::uint8_t kEscape = 0x7C;

    /// Feeds one notification value. At every closing brace that ends a non-empty open frame,
    /// and only when deliver is true, calls onFrame(left) with left = the number of bytes of this
    /// value after the brace; the frame is in data()/length() during the call.
    template <typename OnFrame>
    void feed(std::span<const std::uint8_t> value, bool deliver, OnFrame&& onFrame) {
        feedWhile(
            value, [deliver] { return deliver; }, std::forward<OnFrame>(onFrame));
    }

    /// As feed, but deliver() is asked at each complete frame, so a frame that ends what is being
    /// received (the last sample of a readout) keeps the frames after it in the same value from
    /// being delivered.
    template <typename Deliver, typename OnFrame>
    void feedWhile(std::span<const std::uint8_t> value, Deliver&& deliver, OnFrame&& onFrame) {
        const std::size_t n = value.size();
        for (std::size_t p = 0; p < n; ++p) {
            const std::uint8_t b = value[p];
            if (b == kOpen) {
                m_length = 0;
                m_inFrame = true;
                m_escape = false;
            } else if (b == kClose) {
                if (m_inFrame && m_length > 0 && deliver()) onFrame(static_cast<int>(n - 1 - p));
                m_inFrame = false;
            } else if (b == kEscape) {
                if (m_inFrame) m_escape = true;
            } else if (m_inFrame && m_length < kCapacity) {
                if (m_escape) {
                    m_buffer[static_cast<std::size_t>(m_length++)] = b ^ 0x20;
                    m_escape = false;
                } else {
                    m_buffer[static_cast<std::size_t>(m_length++)] = b;
                }
            }
        }
    }

    /// Forgets the bytes of the frame being received (at the start of a measurement or readout);
    /// the in-frame and escape flags are left to the framing itself.
    void resetLength() { m_length = 0; }

    const std::uint8_t* data() const { return m_buffer.data(); }
    int length() const { return m_length; }
    bool inFrame() const { return m_inFrame; }

private:
    std::array<std::uint8_t, kCapacity> m_buffer{};
    int m_length = 0;
    bool m_inFrame = false;
    bool m_escape = false;
};

} // namespace mirava
