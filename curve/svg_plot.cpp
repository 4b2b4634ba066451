// SVG output written by hand: a few dozen elements, no library needed.
#include "svg_plot.h"

#include <math.h>

#include "report.h"

namespace curve {

namespace {

// Draws the sweep as an SVG with two panels, bit error rate on the left and frame error rate on
// the right, over a linear dB axis and a logarithmic rate axis. writeSvg first scans the values to
// be drawn, including the upper bounds that stand in for points without errors, and fixes the axes
// from them. panel then draws grid, labels, curves and intervals with these axes, and the legend
// comes last. The intervals come from the functions that the CSV uses, so both outputs agree.
// Elements are not clipped to the plot area, so the axes have to hold the values.
constexpr int width = 1000, height = 540;
constexpr int areaTop = 62, areaWidth = 380, areaHeight = 350;
// With 380 wide plot areas the panels cover x from 88 to 468 and from 578 to 958; the space left
// of each holds its tick labels and axis title.
const int areaLeft[2] = {88, 578};
const char* const panelNames[2] = {"ber", "fer"};
const char* const panelLabels[2] = {"bit error rate (BER)", "frame error rate (FER)"};

// How one curve looks. `name` goes into the data-decoder attributes and `label` into the legend.
struct CurveStyle {
  const char* name;
  const char* label;
  const char* colour;
  const char* dash;    // stroke-dasharray, or null
  char marker;         // 'o' circle, 'd' diamond, 's' square, 't' triangle, 0 none
};
// Reference and library under test decode bit for bit alike, so the second is
// dashed over the first with another marker: both stay visible where they meet.
const CurveStyle styles[5] = {
    {"reference", "reference library", "#1f5fa8", nullptr, 'o'},
    {"under_test", "library under test", "#d9480f", "7 5", 'd'},
    {"under_test_precise", "deconvolvePrecise", "#7b2cbf", nullptr, 't'},
    {"unquantised", "unquantised decoder", "#2b8a3e", nullptr, 's'},
    {"uncoded_bpsk", "uncoded BPSK, theory", "#666666", "3 4", 0},
};
// The entries of `styles` before this one share their index with PointResult::tally, so their
// order must follow the decoders'. The theory has no tally, and code that reads one must leave
// this index out.
constexpr int theoryCurve = 4;
constexpr int curveCount = 5;

// The ranges of one panel: dB across, powers of ten upwards, and the plot area's left edge. Each
// maximum must lie above its minimum, since mapX and mapY divide by the difference; writeSvg sees
// to that.
struct Axes {
  double xMin, xMax;
  int logMin, logMax;
  int left;
};

double mapX(const Axes& a, double db) { return a.left + (db - a.xMin) / (a.xMax - a.xMin) * areaWidth; }
// SVG's y grows downwards, so the largest decade is at the top. With decades -4 to 0, a rate of
// 0.01 lands halfway down, at 62 + 175 = 237. The value must be above 0 to have a logarithm.
double mapY(const Axes& a, double value) {
  return areaTop + (a.logMax - log10(value)) / (a.logMax - a.logMin) * areaHeight;
}

// The value of curve c at a point in panel p; 0 when it has none to plot.
double curveValue(const PointResult& point, int panel, int c, unsigned frameBits) {
  // The theory is handled before the tally is touched; it has a bit error rate only, so the frame
  // error panel gets 0.
  if (c == theoryCurve) return panel == 0 ? uncodedBpskBer(point.ebn0Db) : 0.0;
  if (point.frames == 0) return 0.0;
  const DecoderTally& t = point.tally[c];
  if (panel == 0) return static_cast<double>(t.bitErrors) / (static_cast<double>(point.frames) * frameBits);
  return static_cast<double>(t.frameErrors) / static_cast<double>(point.frames);
}

// The 95 % interval of curve c at a point in panel p (not for the theory curve).
Interval curveInterval(const PointResult& point, int panel, int c, unsigned frameBits) {
  const DecoderTally& t = point.tally[c];
  return panel == 0 ? berInterval(t, point.frames, frameBits) : wilsonInterval(t.frameErrors, point.frames);
}

// Where a point of curve c is drawn: its value, or for a point without errors its
// upper bound (then `bound` is set); 0 when there is nothing to draw.
double drawnValue(const PointResult& point, int panel, int c, unsigned frameBits, bool* bound) {
  double v = curveValue(point, panel, c, frameBits);
  *bound = false;
  // A zero from the theory or from a point without frames means nothing to draw; a zero from a
  // decoder that ran means no errors were seen, and its upper bound is used.
  if (v > 0.0 || c == theoryCurve || point.frames == 0) return v;
  *bound = true;
  return curveInterval(point, panel, c, frameBits).high;
}

// A hollow triangle pointing down: the true rate lies below it.
void boundMarker(FILE* out, const char* colour, double x, double y) {
  // Writes only the attributes and the end of the element: the caller must already have opened a
  // polygon and may have given it attributes of its own.
  fprintf(out, "points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"white\" stroke=\"%s\" stroke-width=\"1.6\"/>", x - 5.0,
          y - 4.0, x + 5.0, y - 4.0, x, y + 4.5, colour);
}

// A tick distance of 1, 2 or 5 times a power of ten, about range / 6.
double tickStep(double range) {
  double raw = range / 6.0;
  // Dividing by the power of ten leaves a number from 1 up to 10, whatever the range, which must
  // be above 0.
  double power = pow(10.0, floor(log10(raw)));
  double scaled = raw / power;
  // A range of 6 dB gives 1 and a step of 1 dB; 15 dB gives 2.5 and a step of 2 dB; 80 dB gives
  // 1.33 times ten and a step of 10 dB.
  return (scaled < 1.5 ? 1.0 : scaled < 3.5 ? 2.0 : scaled < 7.5 ? 5.0 : 10.0) * power;
}

// Each shape is centred on x, y, so it sits on the curve's own point. The theory's marker is 0 and
// falls to the default, which draws nothing.
void marker(FILE* out, const CurveStyle& s, double x, double y) {
  switch (s.marker) {
    case 'o':
      fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4.5\" fill=\"white\" stroke=\"%s\" stroke-width=\"1.6\"/>", x,
              y, s.colour);
      break;
    case 'd':
      fprintf(out, "<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\"/>", x, y - 3.6, x + 3.6,
              y, x, y + 3.6, x - 3.6, y, s.colour);
      break;
    case 't':
      fprintf(out, "<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\"/>", x, y - 4.2, x + 4.2, y + 3.2,
              x - 4.2, y + 3.2, s.colour);
      break;
    case 's':
      fprintf(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"7\" height=\"7\" fill=\"white\" stroke=\"%s\" stroke-width=\"1.6\"/>",
              x - 3.5, y - 3.5, s.colour);
      break;
    default:
      break;
  }
}

// Adds attributes to an element that the caller has opened and must close.
void strokeStyle(FILE* out, const CurveStyle& s) {
  fprintf(out, " fill=\"none\" stroke=\"%s\" stroke-width=\"2\" stroke-linejoin=\"round\"", s.colour);
  if (s.dash) fprintf(out, " stroke-dasharray=\"%s\"", s.dash);
}

// SVG paints in the order written, so the grid comes first and the curves, markers and intervals
// lie over it.
void panel(FILE* out, const std::vector<PointResult>& points, unsigned frameBits, int p, const Axes& a) {
  const int right = a.left + areaWidth, bottom = areaTop + areaHeight;
  fprintf(out,
          "<g class=\"panel\" data-panel=\"%s\" data-x-min=\"%g\" data-x-max=\"%g\" data-log-min=\"%d\" "
          "data-log-max=\"%d\">\n",
          panelNames[p], a.xMin, a.xMax, a.logMin, a.logMax);
  fprintf(out, "<rect class=\"plot-area\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"white\" stroke=\"#333\"/>\n",
          a.left, areaTop, areaWidth, areaHeight);

  // Decades, with the 2..9 multiples fainter between them.
  for (int e = a.logMin; e <= a.logMax; ++e) {
    double y = mapY(a, pow(10.0, e));
    // The first and last decades coincide with the border of the plot area and need only their
    // labels.
    if (e > a.logMin && e < a.logMax)
      fprintf(out, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#bbb\"/>\n", a.left, y, right, y);
    fprintf(out, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\" class=\"tick\">10<tspan dy=\"-7\" font-size=\"10\">%d</tspan></text>\n",
            a.left - 8, y + 4.5, e);
    // Multiples of the top decade would lie above the plot area.
    if (e == a.logMax) break;
    for (int m = 2; m <= 9; ++m) {
      double ym = mapY(a, m * pow(10.0, e));
      fprintf(out, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#f1f1f1\"/>\n", a.left, ym, right, ym);
    }
  }
  double step = tickStep(a.xMax - a.xMin);
  // Starts at the first multiple of the step inside the range. The small tolerances keep ticks at
  // the ends: if rounding makes xMin / step 2.0000000001, plain ceil would give 3 and lose the
  // tick at 2.
  for (double x = ceil(a.xMin / step - 1e-9) * step; x <= a.xMax + step * 1e-9; x += step) {
    double px = mapX(a, x);
    fprintf(out, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#ddd\"/>\n", px, areaTop, px, bottom);
    // Adding steps can leave a tiny remainder, or a negative zero, where 0 is meant; either would
    // show up in the label.
    fprintf(out, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" class=\"tick\">%g</text>\n", px, bottom + 18,
            fabs(x) < step * 1e-6 ? 0.0 : x);
  }
  fprintf(out, "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"label\">E<tspan dy=\"4\" font-size=\"11\">b</tspan><tspan dy=\"-4\">/N</tspan><tspan dy=\"4\" font-size=\"11\">0</tspan><tspan dy=\"-4\" dx=\"5\">(dB)</tspan></text>\n",
          a.left + areaWidth / 2, bottom + 42);
  fprintf(out, "<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\" class=\"label\">%s</text>\n",
          a.left - 52, areaTop + areaHeight / 2, panelLabels[p]);

  for (int c = 0; c < curveCount; ++c) {
    if (c == theoryCurve && p != 0) continue;
    const CurveStyle& s = styles[c];
    fprintf(out, "<path class=\"curve\" data-panel=\"%s\" data-decoder=\"%s\" d=\"", panelNames[p], s.name);
    // The first drawn point moves the pen and later ones draw lines. A point without a value is
    // skipped and leaves no gap: its neighbours are joined directly.
    char command = 'M';
    for (const PointResult& point : points) {
      double v = curveValue(point, p, c, frameBits);
      if (v <= 0.0) continue;
      fprintf(out, "%s%c%.2f,%.2f", command == 'M' ? "" : " ", command, mapX(a, point.ebn0Db), mapY(a, v));
      command = 'L';
    }
    fputc('"', out);
    strokeStyle(out, s);
    fputs("/>\n", out);
    // The markers take a second pass so that they cover the finished line, which the white filling
    // of the hollow ones hides.
    for (const PointResult& point : points) {
      double v = curveValue(point, p, c, frameBits);
      if (v > 0.0) marker(out, s, mapX(a, point.ebn0Db), mapY(a, v));
    }
    fputc('\n', out);
    // The theory has no tally to compute an interval from.
    if (c == theoryCurve) continue;
    // The 95 % intervals: a bar for every point with errors (cut at the bottom of the
    // plot), the upper bound alone for a point without.
    const double floorValue = pow(10.0, a.logMin);
    for (const PointResult& point : points) {
      if (point.frames == 0) continue;
      double x = mapX(a, point.ebn0Db), v = curveValue(point, p, c, frameBits);
      Interval interval = curveInterval(point, p, c, frameBits);
      if (v > 0.0) {
        // The lower end can be 0, which has no logarithm, or lie below the axis, whose range is
        // chosen from the drawn values and not from the bars.
        double low = mapY(a, interval.low > floorValue ? interval.low : floorValue), high = mapY(a, interval.high);
        fprintf(out,
                "<path class=\"error-bar\" data-panel=\"%s\" data-decoder=\"%s\" data-ebn0=\"%g\" data-low=\"%.6g\" "
                "data-high=\"%.6g\" d=\"M%.1f,%.2f L%.1f,%.2f M%.1f,%.2f L%.1f,%.2f M%.1f,%.2f L%.1f,%.2f\" stroke=\"%s\" "
                "stroke-width=\"1.2\" fill=\"none\"/>\n",
                panelNames[p], s.name, point.ebn0Db, interval.low, interval.high, x - 3, low, x + 3, low, x, low, x,
                high, x - 3, high, x + 3, high, s.colour);
      } else {
        fprintf(out, "<polygon class=\"upper-bound\" data-panel=\"%s\" data-decoder=\"%s\" data-ebn0=\"%g\" "
                "data-high=\"%.6g\" data-y=\"%.2f\" ",
                panelNames[p], s.name, point.ebn0Db, interval.high, mapY(a, interval.high));
        // Finishes the polygon begun above, placing it at the upper bound instead of at the rate
        // of 0.
        boundMarker(out, s.colour, x, mapY(a, interval.high));
        fputc('\n', out);
      }
    }
  }
  fputs("</g>\n", out);
}

}  // namespace

// The points must be in rising order of Eb/N0, because the first and last are taken as the ends of
// the axis. Each panel gets its own range of decades. Returns 0, or 1 when writing failed.
int writeSvg(FILE* out, const std::vector<PointResult>& points, unsigned frameBits, const char* title) {
  Axes axes[2];
  for (int p = 0; p < 2; ++p) {
    // Starting at 1 leaves the axis one decade, from 0.1 to 1, when no point has a value to draw.
    double smallest = 1.0;
    for (const PointResult& point : points)
      for (int c = 0; c < curveCount; ++c) {
        bool bound = false;
        double v = drawnValue(point, p, c, frameBits, &bound);
        if (v > 0.0 && v < smallest) smallest = v;
      }
    Axes& a = axes[p];
    a.xMin = points.empty() ? 0.0 : points.front().ebn0Db;
    a.xMax = points.empty() ? 1.0 : points.back().ebn0Db;
    // A single point has no width: one at 3 dB gets an axis from 2.5 to 3.5, which avoids a
    // division by zero in mapX.
    if (a.xMax <= a.xMin) {
      a.xMin -= 0.5;
      a.xMax += 0.5;
    }
    a.logMax = 0;
    // Rounds down to a whole decade. The small offset sends an exact power of ten one decade
    // lower, so a smallest rate of 0.0001 gives -5 and its marker stays off the bottom edge.
    a.logMin = static_cast<int>(floor(log10(smallest) - 1e-9));
    if (a.logMin > -1) a.logMin = -1;
    a.left = areaLeft[p];
  }

  fprintf(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
          "font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\" font-size=\"13\">\n"
          "<style>.tick{font-size:12px;fill:#333}.label{font-size:14px;fill:#111}.legend{font-size:13px;fill:#111}</style>\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
          "<text x=\"%d\" y=\"30\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">%s</text>\n",
          width, height, width, height, width / 2, title);
  for (int p = 0; p < 2; ++p) panel(out, points, frameBits, p, axes[p]);

  // Legend: one row under both panels.
  const int legendY = height - 40;
  // Set by hand to fit the label lengths; a new curve needs a place here as well as an entry in
  // `styles`.
  const int legendX[curveCount] = {40, 230, 420, 610, 810};
  fputs("<g class=\"legend\">\n", out);
  for (int c = 0; c < curveCount; ++c) {
    const CurveStyle& s = styles[c];
    int x = legendX[c];
    fprintf(out, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"", x, legendY, x + 36, legendY);
    strokeStyle(out, s);
    fputs("/>", out);
    // The line sample is 36 long, so the marker sits at its middle.
    marker(out, s, x + 18, legendY);
    fprintf(out, "<text x=\"%d\" y=\"%d\" class=\"legend\">%s</text>\n", x + 44, legendY + 4, s.label);
  }
  // The second row: what the markers without a curve and the bars mean.
  fprintf(out, "<polygon class=\"legend-upper-bound\" ");
  // Completes the polygon opened just above, with its centre at x = 40, left of the text that
  // starts at 52.
  boundMarker(out, "#333333", 40, height - 16);
  fprintf(out, "<text x=\"%d\" y=\"%d\" class=\"tick\">no errors: drawn at the 95 %% upper bound. Bars: 95 %% intervals "
          "(FER: Wilson; BER: over frames). Unquantised: decoded before the 8-bit quantisation.</text>\n",
          52, height - 12);
  fputs("</g>\n</svg>\n", out);
  return ferror(out) ? 1 : 0;
}

}  // namespace curve
