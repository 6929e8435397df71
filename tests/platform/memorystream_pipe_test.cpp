// A memory stream loads a stream that cannot tell its size (a pipe) to its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "classes.h"

namespace rs {
namespace memorystream_pipe_test {

TEST(MemoryStreamLoad, APipeIsReadToItsEnd) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{300001}}) {
        SCOPED_TRACE(size);
        std::string data(size, '\0');
        // The i / 97 term breaks the 256-byte period that i * 13 alone would have, so a lost or
        // repeated block shows.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 13 + i / 97);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // Writing needs its own thread: 300001 bytes exceed a Linux pipe's usual 65536, so the
        // writer waits until the reader drains it. Closing the write end afterwards gives the
        // reader its end of file.
        std::thread writer([&] {
            THandleStream w(fds[1], true);
            w.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        });
        THandleStream r(fds[0], true);
        EXPECT_LT(r.Size(), 0) << "a pipe cannot tell its size";
        TMemoryStream m;
        // Loading must replace this; size 0 must leave nothing.
        m.WriteBuffer("old", 3);
        m.LoadFromStream(r);
        writer.join();
        EXPECT_EQ(m.Size(), static_cast<int64_t>(size));
        EXPECT_EQ(m.Position(), 0);
        if (size > 0) {
            EXPECT_EQ(std::memcmp(m.Memory(), data.data(), size), 0);
        }
    }
}

} // namespace memorystream_pipe_test
} // namespace rs
