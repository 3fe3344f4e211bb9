// Where the parts of a result chart go before each replot: every right-hand
// value axis in a band of its own beside the plot area, and the legend in a
// margin, never over the curves. Margins are fixed (the frequency ticker
// measures the plot area from them), so the bands are measured here.
#pragma once

#include <qcustomplot.h>

namespace aurivo {

// Pixels an axis needs beside the plot area for its ticks, tick labels and
// title at its present range.
int AxisDepth(QCPAxis* axis);

// The visible right-hand axes side by side, in the order they were added; the
// right margin holds them all and is at least baseRight.
void StackRightAxes(QCustomPlot* plot, int baseRight);

// The legend in the bottom margin right of the frequency axis title; where it
// does not fit there, in a top margin widened to hold it. The top margin is
// baseTop otherwise.
void PlaceLegend(QCustomPlot* plot, int baseTop);

} // namespace aurivo
