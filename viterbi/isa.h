// The namespace of code built for one instruction set. Every file compiled with
// an instruction set's flags is marked in CMake (project_isa_sources), which
// defines VITERBI_ISA as that set's name for it; every header with inline code
// that such a file includes puts that code in viterbi::VITERBI_ISA_NS. An inline
// function or template compiled with one set's flags then has a name of its own,
// so whichever copy the linker keeps (an unoptimised build keeps one copy of every
// inline function, link-time optimisation merges them), no other set's path can
// reach it. Files of the core, built for the target's baseline, get "baseline";
// the tests' second build of the kernels with the chain-testing hook, names of
// their own again, as its code differs.
#pragma once

#ifndef VITERBI_ISA
#define VITERBI_ISA baseline
#endif

#define VITERBI_ISA_PASTE_(a, b) a##b
#define VITERBI_ISA_PASTE(a, b) VITERBI_ISA_PASTE_(a, b)
#ifdef VITERBI_CHAIN_TESTING
#define VITERBI_ISA_NS VITERBI_ISA_PASTE(VITERBI_ISA, _chain_testing)
#else
#define VITERBI_ISA_NS VITERBI_ISA
#endif

// The core's own code, which calls these helpers unqualified, finds them here.
namespace viterbi {
namespace VITERBI_ISA_NS {}
using namespace VITERBI_ISA_NS;
}  // namespace viterbi
