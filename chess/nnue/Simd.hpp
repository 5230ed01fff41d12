// Simd: how the neural evaluation's loops are compiled for the processor.
//
// The loops are plain C++ over int16 arrays that the compiler vectorises.
// On x86-64 each hot function is built twice, for AVX2 and for the baseline
// (SSE2), and the program picks one when it is loaded, so one binary runs
// on every x86-64 and uses the wider registers where they exist. Builds
// where that load-time choice does not work (ThreadSanitizer, clang, link-
// time optimisation, or a build already tied to a processor) take the
// single generic version.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__AVX2__) &&                           \
    !defined(__SANITIZE_THREAD__) && !defined(QUORVEX_NO_EVAL_CLONES)
#define NNUE_ENTRY __attribute__((target_clones("avx2", "default")))
#else
#define NNUE_ENTRY
#endif
