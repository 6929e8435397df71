#pragma once
// Instruction-set checks of the vector kernels: each asks the processor once and keeps the
// answer. Only on x86 with a GNU-compatible compiler; elsewhere the kernels take their plain
// loops and never call these.
#if defined(__x86_64__) && defined(__GNUC__)

namespace rs {

inline bool CpuHasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

inline bool CpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace rs

#endif
