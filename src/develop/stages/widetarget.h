// The mark around a file's eight-lane code: what lies between
// PK_WIDE_TARGET_BEGIN and PK_WIDE_TARGET_END is compiled for AVX2 and
// nothing wider (no FMA, whose fused rounding would change bits). A file
// reads every shared header before the mark opens, so that those keep the
// baseline target and only its own code, and any kernel header it reads
// inside the mark, uses AVX2. Only for builds where PK_WIDE_LANES holds.
#pragma once

#if defined(__clang__)
#define PK_WIDE_TARGET_BEGIN                                                                                           \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define PK_WIDE_TARGET_END _Pragma("clang attribute pop")
#else
#define PK_WIDE_TARGET_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define PK_WIDE_TARGET_END _Pragma("GCC pop_options")
#endif
