// The read-out of a chart: while the mouse is over the plot area, the computed
// point nearest to it along the frequency axis is marked on each curve and its
// values are written in a small box at the top left.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QCPItemText;
class QCPItemTracer;
class QCustomPlot;

namespace aurivo {

class ChartReadout : public QObject {
public:
    // Frequency, then the values of the chart's first and second curve.
    using Row = std::array<double, 3>;
    using Formatter = std::function<QString(const Row&)>;

    // The plot's first two graphs are the curves; the plot owns the read-out.
    ChartReadout(QCustomPlot* plot, Formatter format);

    // Shows the row nearest to the mouse, or hides the read-out when the mouse
    // is outside the plot area or there are no rows.
    void Track(const QPoint& mouse, const std::vector<Row>& rows);
    void Hide();
    // The shown text; empty while hidden.
    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetVisible(bool visible);

    QCustomPlot* plot_;
    Formatter format_;
    QCPItemText* text_ = nullptr;
    std::array<QCPItemTracer*, 2> markers_{};
    bool drawn_ = false;
};

} // namespace aurivo
