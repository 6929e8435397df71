#pragma once
// Work in a child process: for libraries that stop the process (a failed assertion, an
// abort) or run away on data they do not expect. The child is a fork of the caller, so the
// work sees the caller's memory as it was; what it hands back is bytes.
#include <cstdint>
#include <functional>
#include <vector>

namespace rs {

// Runs Work in a forked child and returns the bytes it put into its argument when it
// returned true. False when the child failed, ended abnormally (a signal, an abort), gave
// more than MaxBytes or took more than TimeoutMs; the child is gone then. Whatever the work
// allocates dies with the child.
bool RunIsolated(const std::function<bool(std::vector<uint8_t>& Out)>& Work, int64_t MaxBytes,
                 int32_t TimeoutMs, std::vector<uint8_t>& Result);

} // namespace rs
