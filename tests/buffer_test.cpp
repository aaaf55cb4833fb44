// The message header, the writer and the reader: bytes on the wire, growth,
// the fail state and its report, reads of short bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Buffer.h"
#include "SMsgHead.h"
#include "support/HostFixture.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Copies the range into a vector, so that EXPECT_EQ compares length and content together and
// prints both sides on a mismatch.
Bytes bytesOf(const uint8_t* p, uint32_t n) { return Bytes(p, p + n); }

// Takes the bytes from the start up to the write position, not up to the capacity, so unwritten
// space never enters a comparison.
template <uint32_t N>
Bytes written(const Buffer<N>& b) {
    return bytesOf(b.data(), b.offset());
}

class BufferTest : public HostFixture {
protected:
    // Counts trace lines that match in level, text and source at once, so warnings from other code
    // do not disturb the tests.
    size_t failWarnings() const {
        size_t n = 0;
        for (const standin::TraceLine& l : standin::traceLines())
            if (l.level == 4 && l.text == "WARNING: buffer.state = fail\n" && l.source == "..\\include\\buffer") ++n;
        return n;
    }
    // The second half of a failure: an assert record with no expression text. It is counted apart
    // from the warning because the trace mask affects only the latter.
    size_t bareReports() const {
        size_t n = 0;
        for (const standin::AssertRecord& r : standin::assertRecords())
            if (!r.hasExpression && r.source == "..\\include\\buffer") ++n;
        return n;
    }
};

// ---------------------------------------------------------------- header

TEST(MsgHeadTest, LayoutAndDestinationByModule) {
    // The six bytes are source, destination, then module and action with the low byte first.
    // Module 12 with action 25 gives 05 03 0C 00 19 00. The destination follows from the module: 3
    // for 12, 2 for 5, and 1 for 3, 4 and 33.
    struct Case {
        uint16_t module, action;
        Bytes expected;
    };
    const Case cases[] = {
        {12, 25, {0x05, 0x03, 0x0C, 0x00, 0x19, 0x00}},     {5, 2, {0x05, 0x02, 0x05, 0x00, 0x02, 0x00}},
        {3, 0x1234, {0x05, 0x01, 0x03, 0x00, 0x34, 0x12}},  {4, 7, {0x05, 0x01, 0x04, 0x00, 0x07, 0x00}},
        {33, 0xFFFF, {0x05, 0x01, 0x21, 0x00, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        uint8_t out[6] = {};
        writeMsgHead(out, c.module, c.action);
        EXPECT_EQ(bytesOf(out, 6), c.expected) << "module " << c.module;
        const SMsgHead head = readMsgHead(out);
        EXPECT_EQ(head.source, 5);
        EXPECT_EQ(head.module, c.module);
        EXPECT_EQ(head.action, c.action);
    }
    // Read from an odd address, as a header inside a received stream.
    const uint8_t stream[] = {0xAA, 0x05, 0x03, 0x0C, 0x00, 0x1B, 0x00};
    const SMsgHead head = readMsgHead(stream + 1);
    EXPECT_EQ(head.destination, 3);
    EXPECT_EQ(head.action, 27);
}

// ---------------------------------------------------------------- builders

TEST_F(BufferTest, BuildersWriteLittleEndianFieldByField) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, which lets the table
        // hold the building steps next to the expected bytes.
        void (*build)(Buffer<512>&);
        Bytes expected;
    };
    const Case cases[] = {
        {"u8 u16 u32",
         [](Buffer<512>& b) { b << uint8_t{0x01} << uint16_t{0x0302} << uint32_t{0x07060504}; },
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
        {"two u32 (ack header)",
         [](Buffer<512>& b) { b << uint32_t{1} << uint32_t{0xDEADBEEF}; },
         {0x01, 0x00, 0x00, 0x00, 0xEF, 0xBE, 0xAD, 0xDE}},
        {"u32 u32 u16 (broadcast header)",
         [](Buffer<512>& b) { b << uint32_t{0x11223344} << uint32_t{0x55667788} << uint16_t{0x99AA}; },
         {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xAA, 0x99}},
        {"signed and 64-bit",
         [](Buffer<512>& b) { b << int16_t{-2} << int32_t{-1} << uint64_t{0x0102030405060708ull}; },
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"raw text field",
         [](Buffer<512>& b) {
             // The two trailing zeros must reach the wire: write() copies the count it is given
             // and does not stop at a terminator.
             const char name[4] = {'A', 'b', 0, 0};
             b << uint8_t{9};
             b.write(name, 4);
         },
         {0x09, 'A', 'b', 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Buffer<512> b;
        c.build(b);
        EXPECT_EQ(written(b), c.expected) << c.name;
        EXPECT_TRUE(b.good()) << c.name;
    }
    EXPECT_EQ(failWarnings(), 0u);
}

TEST_F(BufferTest, RequestIsFramedAndSentWhole) {
    Buffer<256> b;
    b.beginMessage(12, 30);
    // The initializer zeroes the 27 bytes after the name, so the full 32-byte field has a defined
    // content.
    const char name[32] = "Alpha";
    b.write(name, 32);
    ASSERT_TRUE(b.send());
    ASSERT_EQ(host().sentMessages().size(), 1u);
    const standin::SentMessage& sent = host().sentMessages()[0];
    EXPECT_EQ(sent.flags, 0u);
    // Six header bytes plus the 32-byte name field. The message is sent at its written length, not
    // at the buffer's 256 bytes.
    ASSERT_EQ(sent.bytes.size(), 38u);
    EXPECT_EQ(Bytes(sent.bytes.begin(), sent.bytes.begin() + 6), (Bytes{0x05, 0x03, 0x0C, 0x00, 0x1E, 0x00}));
    EXPECT_EQ(std::memcmp(sent.bytes.data() + 6, name, 32), 0);
}

// The boundary case: 6 + 250 fills the 256 bytes exactly. That must not trigger growth, and the
// at-end state it leaves still counts as good and can be sent.
TEST_F(BufferTest, ExactlyNBytesStayInlineAndEndAtState1) {
    Buffer<256> b;
    b.beginMessage(3, 1);
    const Bytes body(250, 0x5A);
    b.write(body.data(), 250);
    EXPECT_TRUE(b.isInline());
    EXPECT_EQ(b.offset(), 256u);
    EXPECT_EQ(b.capacity(), 256u);
    EXPECT_EQ(b.state(), kBufferAtEnd);
    EXPECT_TRUE(b.good());
    ASSERT_TRUE(b.send());
    EXPECT_EQ(host().sentMessages().back().bytes.size(), 256u);
}

TEST_F(BufferTest, GrowthByHalfMovesWrittenBytesToHeapAndFreesIt) {
    // Read outside the inner scope, so that the last check can compare against it once the
    // destructor has run.
    const standin::AllocCounters before = standin::allocCounters();
    {
        Buffer<256> b;
        b.beginMessage(12, 25);
        Bytes body(300);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
        b.write(body.data(), 300);
        EXPECT_FALSE(b.isInline());
        // 6 + 300 = 306 bytes are needed, and one step of half the size, from 256 to 384, is
        // enough.
        EXPECT_EQ(b.capacity(), 384u);
        EXPECT_EQ(b.offset(), 306u);
        EXPECT_TRUE(b.good());
        EXPECT_EQ(bytesOf(b.data(), 6), (Bytes{0x05, 0x03, 0x0C, 0x00, 0x19, 0x00}));
        EXPECT_EQ(bytesOf(b.data() + 6, 300), body);
        EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive + 1);
        // Growing again takes a new block and frees the old one.
        Bytes more(300, 0xEE);
        b.write(more.data(), 300);
        // 306 + 300 = 606 bytes are needed. One step from 384 gives 576, which is too small, so
        // the growth repeats and lands on 864.
        EXPECT_EQ(b.capacity(), 864u);
        EXPECT_EQ(bytesOf(b.data() + 6, 300), body);
        EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive + 1);
    }
    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive);
    EXPECT_EQ(failWarnings(), 0u);
}

TEST_F(BufferTest, GrowthSequenceOf512) {
    Buffer<512> b;
    // A step is taken on the first byte past the capacity: byte 513 turns 512 into 768, byte 769
    // gives 1152 and byte 1153 gives 1728.
    const std::vector<std::pair<uint32_t, uint32_t>> steps = {{513, 768}, {769, 1152}, {1153, 1728}};
    Bytes one(1, 0);
    for (const auto& [size, capacity] : steps) {
        while (b.offset() < size) b.write(one.data(), 1);
        EXPECT_EQ(b.capacity(), capacity) << "at " << size;
    }
    EXPECT_TRUE(b.good());
}

// The stream operator takes the same growth path as write(): 255 + 4 = 259 does not fit into 256.
// Only the last four bytes are compared, because seek() moved over the first 255 without writing
// them.
TEST_F(BufferTest, NumberThatDoesNotFitGrowsToo) {
    Buffer<256> b;
    b.seek(255);
    b << uint32_t{0xA1B2C3D4};
    EXPECT_EQ(b.capacity(), 384u);
    EXPECT_EQ(b.offset(), 259u);
    EXPECT_EQ(bytesOf(b.data() + 255, 4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
}

// ---------------------------------------------------------------- fail state

TEST_F(BufferTest, NullOrEmptyWriteFailsWithWarningAndReport) {
    const uint8_t x = 1;
    struct Case {
        const void* bytes;
        uint32_t count;
    } cases[] = {{nullptr, 4}, {&x, 0}};
    for (const Case& c : cases) {
        // Both counts below are expected to be 1 per case, so what the previous case recorded has
        // to go first.
        standin::clearRecords();
        Buffer<256> b;
        b.beginMessage(12, 1);
        b.write(c.bytes, c.count);
        EXPECT_EQ(b.state(), kBufferFailed);
        EXPECT_TRUE(b.fail());
        EXPECT_FALSE(b.isGood());
        // Only the header is there: a refused write leaves the position where it was.
        EXPECT_EQ(b.offset(), 6u);
        EXPECT_EQ(failWarnings(), 1u);
        EXPECT_EQ(bareReports(), 1u);
    }
}

TEST_F(BufferTest, WarningFollowsTheMaskButTheReportDoesNot) {
    // Level 4 is not part of the mask 8, so the warning line is suppressed while the assert record
    // is still made.
    standin::setTraceLevel(8);
    Buffer<256> b;
    b.write(nullptr, 1);
    EXPECT_EQ(failWarnings(), 0u);
    EXPECT_EQ(bareReports(), 1u);
}

TEST_F(BufferTest, FailedBufferStaysFailed) {
    // A later write that fits, even one that ends at the capacity, must not
    // make the broken message look good.
    Buffer<256> b;
    b.beginMessage(3, 9);
    b.write(nullptr, 10);
    const Bytes rest(250, 1);
    // Without the failure this write would end exactly at 256 and set the at-end state, which
    // counts as good. The failed state has to win over that.
    b.write(rest.data(), 250);
    b << uint8_t{1};
    // Going back to 0 is a valid move on a good buffer, as SeekBounds shows. Here it must change
    // neither the state nor the position.
    b.seek(-6);
    EXPECT_EQ(b.state(), kBufferFailed);
    EXPECT_EQ(b.offset(), 6u);
    EXPECT_FALSE(b.good());
    // Only the first failure reports. The calls made after it on the failed buffer add no further
    // warnings.
    EXPECT_EQ(failWarnings(), 1u);
    // A broken message is not sent.
    EXPECT_FALSE(b.send());
    EXPECT_TRUE(host().sentMessages().empty());
}

TEST_F(BufferTest, FailedGrowthCopiesNothing) {
    Buffer<256> b;
    b.beginMessage(12, 25);
    // The header fits inline, so the armed failure meets the growth that 6 + 300 bytes call for.
    // It is switched off again before the checks.
    standin::failAllocationAfter(1);
    const Bytes body(300, 7);
    b.write(body.data(), 300);
    standin::failAllocationAfter(0);
    EXPECT_EQ(b.state(), kBufferFailed);
    EXPECT_EQ(b.offset(), 6u);
    EXPECT_TRUE(b.isInline());
    EXPECT_EQ(b.capacity(), 256u);
}

TEST_F(BufferTest, SeekBounds) {
    {
        Buffer<256> b;
        b.seek(6);
        EXPECT_EQ(b.offset(), 6u);
        EXPECT_EQ(b.state(), kBufferGood);
        // seek() is relative to the current position. Landing on 0 yields the at-end state even
        // though nothing is full.
        b.seek(-6);
        EXPECT_EQ(b.offset(), 0u);
        EXPECT_EQ(b.state(), kBufferAtEnd);
    }
    {
        Buffer<256> b;
        b.seek(6);
        // The target would be -1, so the move is refused and the position stays at 6.
        b.seek(-7);
        EXPECT_EQ(b.state(), kBufferFailed);
        EXPECT_EQ(b.offset(), 6u);
    }
    {
        Buffer<256> b;
        // Unlike write(), seek() does not enlarge the buffer: one byte past the 256 is a failure.
        b.seek(257);
        EXPECT_EQ(b.state(), kBufferFailed);
        EXPECT_EQ(b.offset(), 0u);
    }
}

// ---------------------------------------------------------------- reader

TEST_F(BufferTest, ReaderReadsLittleEndian) {
    const Bytes body = {0x01,                                             // u8
                        0x02, 0x03,                                       // u16
                        0x04, 0x05, 0x06, 0x07,                           // u32
                        0xF8, 0xFF, 0xFF, 0xFF,                           // i32 -8
                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};  // u64
    BufferView v(body.data(), static_cast<uint32_t>(body.size()));
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    int32_t d = 0;
    uint64_t e = 0;
    // The widths add up to 1 + 2 + 4 + 4 + 8 = 19, the whole body, which is why the reader ends in
    // the at-end state and is still good.
    v >> a >> b >> c >> d >> e;
    EXPECT_EQ(a, 0x01);
    EXPECT_EQ(b, 0x0302);
    EXPECT_EQ(c, 0x07060504u);
    EXPECT_EQ(d, -8);
    EXPECT_EQ(e, 0x0102030405060708ull);
    EXPECT_TRUE(v.good());
    EXPECT_EQ(v.state(), kBufferAtEnd);
    EXPECT_EQ(v.offset(), 19u);
}

// A read needs its full width. With 5 bytes and a width of 4 one byte is left, so the state is
// plain good. With 4 and 4 the reader is at its end, and with 3 and 4 it fails without moving.
TEST_F(BufferTest, ShortBodiesLeaveTheTargetAndFail) {
    struct Case {
        uint32_t length;  // bytes in the body
        uint32_t width;   // width of the read
        bool ok;
        uint32_t state;
    };
    const Case cases[] = {
        {0, 1, false, kBufferFailed}, {1, 1, true, kBufferAtEnd}, {1, 2, false, kBufferFailed},
        {3, 4, false, kBufferFailed}, {4, 4, true, kBufferAtEnd}, {5, 4, true, kBufferGood},
        {7, 8, false, kBufferFailed}, {8, 8, true, kBufferAtEnd},
    };
    // The storage is longer than any length in the table, so the limit under test is the one given
    // to the view and not the end of the array.
    const Bytes body(16, 0xAB);
    for (const Case& c : cases) {
        standin::clearRecords();
        BufferView v(body.data(), c.length);
        uint64_t target = 0x1122334455667788ull;
        const uint64_t before = target;
        switch (c.width) {
            case 1: {
                uint8_t t = 0x42;
                v >> t;
                // Maps the narrow result onto the 64-bit target. After a failed read an untouched
                // marker gives back the old value, and a changed one gives 0, which makes the
                // comparison with before fail.
                target = c.ok ? t : (t == 0x42 ? before : 0);
                break;
            }
            case 2: {
                uint16_t t = 0x4242;
                v >> t;
                target = c.ok ? t : (t == 0x4242 ? before : 0);
                break;
            }
            case 4: {
                uint32_t t = 0x42424242;
                v >> t;
                target = c.ok ? t : (t == 0x42424242u ? before : 0);
                break;
            }
            default:
                v >> target;
                break;
        }
        EXPECT_EQ(v.good(), c.ok) << c.length << "/" << c.width;
        EXPECT_EQ(v.state(), c.state) << c.length << "/" << c.width;
        if (c.ok) {
            EXPECT_EQ(v.offset(), c.width);
            EXPECT_NE(target, before);
        } else {
            EXPECT_EQ(v.offset(), 0u);
            EXPECT_EQ(target, before) << "target changed on a short read " << c.length << "/" << c.width;
            EXPECT_EQ(failWarnings(), 1u);
        }
    }
}

TEST_F(BufferTest, ReaderStaysFailedAfterAShortRead) {
    const Bytes body = {1, 2, 3};
    BufferView v(body.data(), 3);
    uint32_t big = 7;
    uint8_t small = 9;
    // The first read wants four of three bytes and fails. The second would fit, but a failed
    // reader hands out nothing more, so both variables keep their values.
    v >> big >> small;
    EXPECT_EQ(big, 7u);
    EXPECT_EQ(small, 9);
    EXPECT_TRUE(v.fail());
    EXPECT_EQ(v.offset(), 0u);
}

TEST_F(BufferTest, RawReadAndNullRange) {
    const Bytes body = {'a', 'b', 'c', 'd'};
    BufferView v(body.data(), 4);
    char out[4] = {'x', 'x', 'x', 'x'};
    v.read(out, 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    v.read(out, 2);  // one byte left
    EXPECT_TRUE(v.fail());
    // A read that copied the one remaining byte before failing would have left a d here.
    EXPECT_EQ(out[0], 'a');

    BufferView none(nullptr, 100);  // a null range has no bytes, whatever its length
    uint8_t t = 5;
    none >> t;
    EXPECT_TRUE(none.fail());
    EXPECT_EQ(t, 5);
}
}  // namespace
