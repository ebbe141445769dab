#pragma once

// Marks a hot loop to be built for the wider vector units as well, the one to run chosen when
// the program starts. Only for loops of element-wise IEEE operations or integer sums, in code
// built without multiply-add contraction: those give the same bits at every width.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SONAVIX_WIDE_KERNEL                                                                        \
    __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define SONAVIX_WIDE_KERNEL
#endif
