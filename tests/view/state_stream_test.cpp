// The state stream both views read and write through, on its own: each checked value
// refused beyond its range (as a short stream is), what the writer puts down read back, and
// a stream that cannot tell its size held in memory up to a limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "classes.h"
#include "rsstatestream.h"
#include "trickle_stream.h"
#include "tset.h"

namespace rs::test::state_stream_test {

enum class TColourKind : uint8_t { Red, Green, Blue };
using TFewSet = TSet<TColourKind, 3>;

void Fill(TMemoryStream& M, const std::string& B) {
    M.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    M.SetPosition(0);
}

std::string DoubleBytes(double V) {
    TMemoryStream m;
    WriteDoubleLE(m, V);
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}

TEST(StateStream, EachValueIsRefusedBeyondItsRange) {
    struct Case {
        const char* Name;
        std::string Data;
        bool Accepted;
    } cases[] = {
        {"flag 0", std::string("\0", 1), true},
        {"flag 1", "\x01", true},
        {"flag 2", "\x02", false},
        {"ordinal, the last value", std::string("\x01\x02", 2), true},
        {"ordinal, one past the last", std::string("\x01\x03", 2), false},
        {"number inside", std::string("\x01\x00", 2) + DoubleBytes(250), true},
        {"number below", std::string("\x01\x00", 2) + DoubleBytes(0.001), false},
        {"number not finite", std::string("\x01\x00", 2) + DoubleBytes(std::nan("")), false},
        {"short stream", std::string("\x01\x00", 2) + "\x01\x02", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream m;
        Fill(m, c.Data);
        TRSStateReader r(m);
        const bool ok = r.Read([&] {
            r.Flag();
            if (c.Data.size() > 1) {
                EXPECT_LE(static_cast<int>(r.Ordinal<TColourKind>(3)), 2);
            }
            if (c.Data.size() > 2)
                r.Number(0.01, 100000);
        });
        EXPECT_EQ(ok, c.Accepted);
    }
    // A set has no bit beyond its elements.
    TMemoryStream none;
    TRSStateReader r(none);
    EXPECT_TRUE(r.Read([&] { EXPECT_EQ(TRSStateReader::Set<TFewSet>(0b101, 3).ToBits(), 0b101u); }));
    EXPECT_FALSE(r.Read([&] { TRSStateReader::Set<TFewSet>(0b1000, 3); }));
}

TEST(StateStream, WhatTheWriterPutsDownReadsBack) {
    TMemoryStream m;
    TRSStateWriter w(m);
    w.Flag(true);
    w.Flag(false);
    w.Ordinal(TColourKind::Blue);
    m.SetPosition(0);
    TRSStateReader r(m);
    bool a = false, b = true;
    TColourKind k = TColourKind::Red;
    ASSERT_TRUE(r.Read([&] {
        a = r.Flag();
        b = r.Flag();
        k = r.Ordinal<TColourKind>(3);
    }));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(k, TColourKind::Blue);
}

TEST(StateStream, AnUnsizedStreamIsHeldUpToItsLimit) {
    const std::string data(100000, 'x');
    {
        // Held whole (read in pieces, as a pipe hands them out): its size is known then.
        PipeStream pipe(data, 777);
        TRSStateReader r(pipe);
        ASSERT_TRUE(r.HoldUnsized());
        EXPECT_NE(&r.Stream(), &pipe);
        EXPECT_EQ(r.Stream().Size(), 100000);
        EXPECT_EQ(r.Stream().Position(), 0);
    }
    {
        PipeStream pipe(data, 777);
        TRSStateReader r(pipe);
        EXPECT_FALSE(r.HoldUnsized(99999));
    }
    {
        // A stream that knows its size is read where it is.
        TMemoryStream m;
        Fill(m, data);
        TRSStateReader r(m);
        ASSERT_TRUE(r.HoldUnsized(10));
        EXPECT_EQ(&r.Stream(), &m);
    }
}

} // namespace rs::test::state_stream_test
