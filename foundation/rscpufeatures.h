#pragma once

// A routine built twice on x86-64, for AVX2 and for the baseline, the loader picking one by
// the processor (the two must give the same bits: no fused multiply-add). Not under
// ThreadSanitizer: the loader runs the choosing routine before the sanitizer's run time is up,
// and the instrumented routine crashes the program at start. Nor with clang, whose clones
// need another spelling.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define RS_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RS_AVX2_CLONES
#endif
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

// AVX-512 with byte permutes across a whole register (VBMI) and byte masks (BW).
inline bool CpuHasAvx512Vbmi() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

} // namespace rs

#endif
