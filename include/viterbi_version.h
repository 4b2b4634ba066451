/* The version of the decoder libraries viterbi and viterbi_vesk, included by both
 * public headers. CMake refuses to configure when these numbers differ from the
 * project version in CMakeLists.txt, so the two never drift apart. */
#ifndef VITERBI_VERSION_H
#define VITERBI_VERSION_H

#define VITERBI_VERSION_MAJOR 1
#define VITERBI_VERSION_MINOR 0
#define VITERBI_VERSION_PATCH 0
#define VITERBI_VERSION_STRING "1.0.0"

#endif /* VITERBI_VERSION_H */
