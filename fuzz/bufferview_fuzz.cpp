// BufferView reads driven by the input: the first bytes choose a run of reads
// over the rest; the reader must never read past the range nor move on a
// failed read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Buffer.h"
#include "host/morvek/StandIn.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    standin::setTraceLevel(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Capped at the bytes that follow the first one: a first byte of 5 in a 4-byte input gives 3
    // operations and an empty body.
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    const uint8_t* body = data + 1 + opCount;
    const uint32_t length = static_cast<uint32_t>(size - 1 - opCount);
    BufferView view(body, length);
    uint8_t raw[64];
    for (size_t k = 0; k < opCount; ++k) {
        const uint32_t before = view.offset();
        const bool wasGood = view.good();
        switch (ops[k] % 6) {
            case 0: {
                uint8_t v;
                view >> v;
                break;
            }
            case 1: {
                uint16_t v;
                view >> v;
                break;
            }
            case 2: {
                uint32_t v;
                view >> v;
                break;
            }
            case 3: {
                uint64_t v;
                view >> v;
                break;
            }
            case 4:
                // The shift leaves 0 to 31, so the read always fits raw; operation byte 100 reads
                // 12 bytes.
                view.read(raw, (ops[k] >> 3) % sizeof(raw));
                break;
            default:
                // The signed cast lets the seek argument go negative: byte 251 is -5 and gives -1,
                // while byte 5 gives 1.
                view.seek(static_cast<int8_t>(ops[k]) / 4);
                break;
        }
        if (view.offset() > view.capacity()) std::abort();
        // Checked after seeks as well as reads: whenever the view is not good, the step just made
        // must have left the offset alone.
        if (!view.good() && view.offset() != before) std::abort();
        // A view that has failed must stay failed, whatever operation follows.
        if (!wasGood && view.good()) std::abort();
    }
    standin::clearRecords();
    return 0;
}
