// Arbitrary bytes as a recovery journal: reading must never crash, and what it recovers must keep
// the record's invariants.
#include "record/RecoveryJournal.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace mirava;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MeasurementRecord r;
    static const std::string path = "/tmp/mirava-fuzz-journal-" + std::to_string(::getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    readJournal(path, r);
    if (r.channelCount < 0 || r.channelCount > kMaxChannels) __builtin_trap();
    for (int c = 0; c < kMaxChannels; ++c)
        if (r.sampleCount[c] > kBufferCapacity || r.sampleCount[c] > r.recordLength) __builtin_trap();
    return 0;
}
