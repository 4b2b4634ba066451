/* The library's header compiled as C: its version and its function-pointer type. */
#include CONSUMER_HEADER

const char* headerVersion(void) { return VITERBI_VERSION_STRING; }

int headerVersionNumbers(void) {
  return VITERBI_VERSION_MAJOR * 10000 + VITERBI_VERSION_MINOR * 100 + VITERBI_VERSION_PATCH;
}
