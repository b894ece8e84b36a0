// Bytes as a measurement file; what the reader accepts goes back out through the writer's encoder
// as a save of the loaded record would. The program must read its own file back with the same
// channels and rate, and saving that gives the same header lines and as many lines; a hole left by a lost packet reads back as a sample of zeros (the
// format's rule for empty columns), so from the second save on the file must stay byte for byte
// the same.
#include "fileformat/MeasurementFileEncoder.h"
#include "fileformat/MeasurementFileReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace mirava;

namespace {

std::string save(MeasurementRecord& r) {
    r.finishForSaving();
    std::string out;
    MeasurementFileEncoder::encode(r, [&out](std::string_view block) {
        out.append(block);
        return true;
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MeasurementRecord first, second;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    if (MeasurementFileReader::read(first, LineReader::fromMemory(file)) != MeasurementFileReader::Result::Loaded) return 0;
    if (first.recordLength == 0) return 0; // nothing a save would write
    const std::string written = save(first);
    // Known limit, left to the file format's owners: values near the float range (or a huge
    // thickness) make a line longer than the reader's 511 bytes, which the reader cuts.
    for (std::size_t from = 0, end; (end = written.find('\n', from)) != std::string::npos; from = end + 1)
        if (end - from > LineReader::kMaxLine) return 0;
    if (MeasurementFileReader::read(second, LineReader::fromMemory(written)) != MeasurementFileReader::Result::Loaded)
        __builtin_trap();
    // (The record length may change: the file holds one line per sequence number, so a repeated
    // counter's second sample is not written.)
    if (second.channelCount != first.channelCount || second.rateIndex != first.rateIndex)
        __builtin_trap();
    const std::string again = save(second);
    const auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
    std::size_t headerEnd = 0;
    for (int i = 0; i < 5 && headerEnd != std::string::npos; ++i) headerEnd = written.find('\n', headerEnd + 1);
    if (lines(again) != lines(written) || again.compare(0, headerEnd, written, 0, headerEnd) != 0) __builtin_trap();
    static MeasurementRecord third;
    if (MeasurementFileReader::read(third, LineReader::fromMemory(again)) != MeasurementFileReader::Result::Loaded) __builtin_trap();
    if (save(third) != again) __builtin_trap();
    return 0;
}
