// Bytes as the traffic of up to four clients of the event door, answered as the door answers them:
// each step names a client, how far the monotonic clock moves, and a piece of that client's bytes.
// Whatever arrives: the line assembler hands out exactly the lines a plain reading of the rules
// cuts (one refusal for each line longer than the limit, given as soon as it is too long); every
// complete line gets exactly one reply, one line of printable ASCII within the line limit; a mark
// request carries an accepted label; no client's flood gate admits more than its budget of marks
// in any one-second window, and a client that asked for fewer in the second before is admitted.
// The record STATUS describes is made from the input's first bytes, with any values a sensor's
// packet can carry.
#include "events/EventDoorProtocol.h"
#include "events/EventLabels.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

using namespace mirava;

namespace {

constexpr int kClients = 4;

struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    bool take(void* out, std::size_t k) {
        if (n < k) return false;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
    std::uint8_t byte() {
        std::uint8_t b = 0;
        take(&b, 1);
        return b;
    }
};

// Printable ASCII on one line: what every reply is.
bool oneLine(std::string_view reply) {
    if (reply.empty() || reply.size() > door::kMaxLineBytes) return false;
    return std::all_of(reply.begin(), reply.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

struct Client {
    door::LineAssembler lines;
    door::FloodGate gate;
    std::string pending;             // the reference: the bytes of the line not yet ended
    std::deque<std::int64_t> asked;  // mark requests within the last second
    std::deque<std::int64_t> admitted;
};

// The reference line rules: a line is too long when, without one final CR, it holds more than the
// limit; the assembler says so once it has seen enough of it to know.
bool knownTooLong(std::string_view line) {
    return line.size() > door::kMaxLineBytes + 1 ||
           (line.size() == door::kMaxLineBytes + 1 && line.back() != '\r');
}

MeasurementRecord& statusRecord(Bytes& in) {
    static MeasurementRecord r;
    const std::uint8_t shape = in.byte();
    r.channelCount = shape % 3;
    r.rateIndex = (shape >> 2) % 6;
    r.sensorCheck = (shape & 0x20) != 0;
    r.recordLength = 0;
    r.sampleCount = {0, 0};
    for (int ch = 0; ch < r.channelCount; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        SampleRecord& s = r.latest[c];
        std::uint16_t batt = 0;
        in.take(&batt, 2);
        s.batt = static_cast<float>(batt * (3.6 / 1024.0)); // as a packet gives it
        in.take(&s.OXHb, 4);
        in.take(&s.DXHb, 4);
        in.take(&s.StO2, 4);
        s.TOHb = s.OXHb + s.DXHb;
        in.take(&s.flags, sizeof s.flags);
        std::uint32_t ms = 0;
        in.take(&ms, 4);
        s.time = 45000.0 + ms / 86'400'000.0;
        const std::uint8_t link = in.byte();
        r.link[c].idleTicks = link % 21;
        r.link[c].lost = (link & 0x80) != 0;
        r.sampleCount[c] = in.byte();
        r.recordLength = std::max(r.recordLength, r.sampleCount[c]);
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    const MeasurementRecord& record = statusRecord(in);
    const bool live = (in.byte() & 1) != 0;
    Client clients[kClients];
    std::int64_t now = 1'000'000;

    while (in.n > 0) {
        const std::uint8_t head = in.byte();
        Client& c = clients[head % kClients];
        now += (head & 0x04) ? in.byte() * 16 : in.byte() & 0x0f; // the clock never goes back
        std::size_t length = std::min<std::size_t>(in.byte(), in.n);
        if (head & 0x08) length = std::min<std::size_t>(length * 8, in.n); // long lines now and then
        const std::string_view bytes(reinterpret_cast<const char*>(in.p), length);
        in.p += length;
        in.n -= length;

        // What the reference expects of these bytes, in order: a line's text, or a refusal ("\n").
        std::vector<std::string> expected;
        bool refused = knownTooLong(c.pending);
        for (const char b : bytes) {
            if (b == '\n') {
                if (!refused) expected.push_back(c.pending);
                c.pending.clear();
                refused = false;
                continue;
            }
            c.pending += b;
            if (!refused && knownTooLong(c.pending)) {
                expected.emplace_back("\n");
                refused = true;
            }
        }
        if (c.pending.size() > 2 * door::kMaxLineBytes) c.pending.resize(2 * door::kMaxLineBytes); // still too long

        std::vector<std::string> got;
        std::vector<std::string> replies;
        c.lines.feed(
            bytes,
            [&](std::string_view line) {
                got.emplace_back(line);
                const door::Request request = door::parseLine(line);
                switch (request.kind) {
                case door::Request::Kind::Status:
                    replies.push_back(door::statusReply("measuring", live, record, 45000.5));
                    break;
                case door::Request::Kind::Refused:
                    if (request.error.empty()) __builtin_trap();
                    replies.push_back("ERR " + std::string(request.error));
                    break;
                case door::Request::Kind::Mark: {
                    std::string_view text = line.substr(5);
                    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
                    if (request.label != text || !isAcceptedEventLabel(request.label)) __builtin_trap();
                    while (!c.asked.empty() && c.asked.front() <= now - 1000) c.asked.pop_front();
                    while (!c.admitted.empty() && c.admitted.front() <= now - 1000) c.admitted.pop_front();
                    const bool admit = c.gate.admit(now);
                    if (!admit && static_cast<int>(c.asked.size()) < door::kMaxMarksPerSecond) __builtin_trap();
                    c.asked.push_back(now);
                    if (admit) {
                        c.admitted.push_back(now);
                        if (static_cast<int>(c.admitted.size()) > door::kMaxMarksPerSecond) __builtin_trap();
                        replies.push_back(door::okReply(static_cast<std::int32_t>(now & 0x7ffff), record.intervalMs()));
                    } else {
                        replies.emplace_back("ERR too many marks");
                    }
                    break;
                }
                }
            },
            [&] {
                got.emplace_back("\n");
                replies.emplace_back("ERR line too long");
            });
        if (got != expected || replies.size() != expected.size()) __builtin_trap();
        for (const std::string& reply : replies)
            if (!oneLine(reply)) __builtin_trap();
    }
    return 0;
}
