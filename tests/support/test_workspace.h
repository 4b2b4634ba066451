// A decoder workspace in memory of the test's own, for calling the variants'
// kernels directly.
#pragma once

#include "viterbi/decoder_core.h"

namespace support {

// Room for frames of up to `steps` trellis steps (deconvolve's longest by
// default), 64-byte aligned as the library's own; freed with the object.
struct TestWorkspace {
  explicit TestWorkspace(unsigned steps = viterbi::maxSteps);
  ~TestWorkspace();
  TestWorkspace(const TestWorkspace&) = delete;
  TestWorkspace& operator=(const TestWorkspace&) = delete;
  viterbi::Workspace workspace;
};

}  // namespace support
