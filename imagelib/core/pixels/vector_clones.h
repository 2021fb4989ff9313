#pragma once

// Hot loops are written as plain C++ that the compiler vectorises. On x86-64 they are also
// compiled for AVX2 and SSE4.1 and the best one for the running processor is chosen once at
// load time (the ifunc resolver checks the CPU); the default clone needs only x86-64's SSE2.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(__SANITIZE_THREAD__)
#define VX_PX_VECTOR_CLONES __attribute__((target_clones("avx2", "sse4.1", "default")))
#else
#define VX_PX_VECTOR_CLONES
#endif

// Inlined into each clone so that it is compiled for that clone's instruction set.
#define VX_PX_INLINE inline __attribute__((always_inline))
