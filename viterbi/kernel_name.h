// The name a kernel's forward pass, and the dispatch table, is defined under. The
// test build compiles the kernels and the table a second time with the hook of
// chain_testing.h, under names of their own beside the shipped ones.
#pragma once

#ifdef VITERBI_CHAIN_TESTING
#define VITERBI_KERNEL_NAME(name) name##ChainTesting
#else
#define VITERBI_KERNEL_NAME(name) name
#endif
