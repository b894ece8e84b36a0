// Bytes as a measurement file; what the reader accepts goes back out through the writer's encoder
// as a save of the loaded record would. The program must read its own file back, and that file,
// read and saved once more, must come out byte for byte the same.
#include "files/MeasurementFileEncoder.h"
#include "files/MeasurementFileReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace mirava;

namespace {

LineReader::ByteSource source(std::string_view data) {
    return [data, pos = std::size_t{0}](char* buf, std::size_t n) mutable -> std::ptrdiff_t {
        const std::size_t k = std::min(n, data.size() - pos);
        std::copy_n(data.data() + pos, k, buf);
        pos += k;
        return static_cast<std::ptrdiff_t>(k);
    };
}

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
    if (MeasurementFileReader::read(first, source(file)) != MeasurementFileReader::Result::Loaded) return 0;
    if (first.recordLength == 0) return 0; // nothing a save would write
    const std::string written = save(first);
    if (MeasurementFileReader::read(second, source(written)) != MeasurementFileReader::Result::Loaded)
        __builtin_trap();
    if (second.channelCount != first.channelCount || second.recordLength < first.recordLength ||
        second.rateIndex != first.rateIndex)
        __builtin_trap();
    if (save(second) != written) __builtin_trap();
    return 0;
}
