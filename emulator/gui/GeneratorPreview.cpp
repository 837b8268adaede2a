#include "emulator/gui/GeneratorPreview.h"

#include "common/qt/QtText.h"
#include "emulator/core/generators/GeneratorValue.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

bool Periodic(TGeneratorKind Kind)
{
    using enum TGeneratorKind;
    return Kind == Counter || Kind == Ramp || Kind == Sine || Kind == Square || Kind == Toggle;
}

// The value as the registers or the bit will hold it.
double Stored(const TGeneratorDefinition& Definition, double Value)
{
    if (!HoldsRegisters(Definition.Table))
        return ValueBits(TValueType::Int64, Value) != 0 ? 1 : 0;
    return BitsValue(Definition.Type, ValueBits(Definition.Type, Value));
}

} // namespace

double PreviewSeconds(const TGeneratorDefinition& Definition)
{
    return Periodic(Definition.Kind) ? 3 * static_cast<double>(Definition.Params.Period.count()) / 1000 : 10;
}

TGeneratorPreview::TGeneratorPreview(QWidget* Parent)
    : QWidget(Parent)
{
    setObjectName("GeneratorPreview");
    setMinimumSize(240, 90);
}

void TGeneratorPreview::SetGenerator(
    const std::optional<TGeneratorDefinition>& Definition, const TReplaySeries& Series, const QString& Error)
{
    Points.clear();
    NoteText.clear();
    Stepped = Definition && Definition->Kind == TGeneratorKind::Replay;
    if (!Definition) {
        NoteText = Error;
    } else if (Definition->Kind == TGeneratorKind::Copy) {
        NoteText = QTr("Follows its source");
    } else if (Definition->Kind == TGeneratorKind::Replay) {
        const auto samples = Series.find({ Definition->Table, Definition->Address });
        if (samples == Series.end() || samples->second.empty())
            NoteText = QTr("No recorded values for this register");
        else
            for (const TReplaySample& sample : samples->second)
                Points.emplace_back(static_cast<double>(sample.Milliseconds) / 1000, sample.Value);
    } else {
        // A fixed start, so the preview of a random kind stays put while the fields are edited.
        TGeneratorState state { 1 };
        const double span = PreviewSeconds(*Definition);
        for (int i = 0; i < PointCount; ++i) {
            const double seconds = span * i / (PointCount - 1);
            Points.emplace_back(
                seconds, Stored(*Definition, TimedValue(*Definition, { seconds, 1.7e9 + seconds }, state)));
        }
    }
    update();
}

void TGeneratorPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (Points.empty()) {
        painter.setPen(palette().text().color());
        painter.drawText(rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, NoteText);
        return;
    }
    const auto [low, high] = std::minmax_element(
        Points.begin(), Points.end(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    const double minValue = low->y(), maxValue = high->y();
    const double lastSeconds = std::max(Points.back().x(), 1e-9);
    const int labelWidth = fontMetrics().horizontalAdvance(QString::number(maxValue)) + 8;
    const QRectF plot = QRectF(rect()).adjusted(labelWidth, 6, -6, -6);
    const double spread = maxValue > minValue ? maxValue - minValue : 1;
    auto at = [&](double Seconds, double Value) {
        return QPointF(plot.left() + plot.width() * Seconds / lastSeconds,
            plot.bottom() - plot.height() * (Value - minValue) / spread);
    };
    painter.setPen(palette().text().color());
    painter.drawText(QRectF(0, plot.top() - 6, labelWidth - 4, 14), Qt::AlignRight, QString::number(maxValue));
    painter.drawText(QRectF(0, plot.bottom() - 8, labelWidth - 4, 14), Qt::AlignRight, QString::number(minValue));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().highlight().color(), 1.5));
    QPainterPath path(at(Points[0].x(), Points[0].y()));
    for (size_t i = 1; i < Points.size(); ++i) {
        if (Stepped)
            path.lineTo(at(Points[i].x(), Points[i - 1].y()));
        path.lineTo(at(Points[i].x(), Points[i].y()));
    }
    painter.drawPath(path);
}
