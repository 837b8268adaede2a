#include "common/runtime/TrafficFigures.h"

void TRequestRate::Add(TClock::time_point At, uint64_t Total)
{
    if (!Readings.empty() && Total < Readings.back().Total)
        Readings.clear();
    Readings.push_back({ At, Total });
    // The oldest reading kept lies at least a span back, once there is one.
    while (Readings.size() > 2 && At - Readings[1].At >= Span)
        Readings.pop_front();
}

double TRequestRate::PerSecond() const
{
    if (Readings.size() < 2)
        return 0;
    const std::chrono::duration<double> elapsed = Readings.back().At - Readings.front().At;
    if (elapsed.count() <= 0)
        return 0;
    return static_cast<double>(Readings.back().Total - Readings.front().Total) / elapsed.count();
}
