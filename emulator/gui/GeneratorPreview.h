#pragma once
// A small plot of what a generator will write over its next periods from Run on: the
// values as its type stores them (integers rounded and held to the type), drawn with
// QPainter. A copy has no curve of its own (it follows its source); a replay shows its
// register's recorded samples.
#include "emulator/core/project/GeneratorDefinition.h"
#include "emulator/core/project/ReplaySeries.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class TGeneratorPreview : public QWidget {
    Q_OBJECT
public:
    /// Points the curve is drawn through.
    static constexpr int PointCount = 241;

    explicit TGeneratorPreview(QWidget* Parent = nullptr);

    /// Shows Definition (none: the fields hold an error, Note tells it); Series for a replay.
    void SetGenerator(
        const std::optional<TGeneratorDefinition>& Definition, const TReplaySeries& Series, const QString& Error);
    /// The curve: seconds from Run and the value written then.
    const std::vector<QPointF>& Samples() const { return Points; }
    /// Shown in place of a curve (an error, a copy, a replay without samples); empty with one.
    const QString& Note() const { return NoteText; }

    QSize sizeHint() const override { return { 320, 120 }; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    std::vector<QPointF> Points;
    bool Stepped = false; ///< recorded samples hold until the next one: steps, not slopes
    QString NoteText;
};

/// How long the preview of Definition runs: three of its periods, or ten seconds for a kind without one.
double PreviewSeconds(const TGeneratorDefinition& Definition);
