// Every precise decoder the precise suite runs against its scalar model: each
// row's precise kernel called directly in a workspace of its own (the portable
// row's is the portable one), the emulated AVX-512 kernel, and the shipped
// library's deconvolvePrecise bound by name.
#pragma once

#include <vector>

#include "decoder_entries.h"

namespace decoders {

const std::vector<DecoderEntry>& preciseEntries();

}  // namespace decoders
