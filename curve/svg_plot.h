// The plot: BER and FER against Eb/N0 on a logarithmic axis, one curve per
// decoder (and uncoded BPSK's BER), written as a self-contained SVG file.
#pragma once

#include <stdio.h>

#include <vector>

#include "sweep.h"

namespace curve {

// Every curve is one <path class="curve" data-panel="ber|fer" data-decoder="NAME">
// with its points in the order of the sweep; points without errors have no place on
// a log axis and are left out. Each panel is a <g class="panel" data-panel=...> with
// a <rect class="plot-area"> and data-x-min, data-x-max (dB) and data-log-min,
// data-log-max (decades at the bottom and top of the area), so that the points can
// be read back. `title` is plain text. Returns 0, or 1 when writing failed.
int writeSvg(FILE* out, const std::vector<PointResult>& points, unsigned frameBits, const char* title);

}  // namespace curve
