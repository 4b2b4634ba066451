// The state of the chain-testing hook, in the test library only.
#include "chain_testing.h"

namespace viterbi {

ChainTesting chainTesting = {};

}  // namespace viterbi
