#pragma once
// A learnt device written as a project: the tables, settings and script file through the
// project's own save, then what only a learnt device has: its input registers and discrete
// inputs in files of their own, the functions and addresses it refused, and the replay of
// every point that changed.
#include "emulator/learn/DeviceLearner.h"

#include <cstdint>
#include <set>
#include <string>

/// "1-6,15,16": the numbers as ascending ranges, two neighbours as two numbers.
std::string RangesText(const std::set<int32_t>& Numbers);

/// How a point was seen, for its Info cell: "FC3 by 10.0.0.5, 17 times, first 12:00:01".
std::string SightingsText(const std::vector<TSighting>& Sightings, const std::vector<TEndpoint>& Masters);

/// Writes the project of unit UnitId at FileName (any extension replaced); with Replay,
/// a replay generator for every point whose value changed. Throws EFileError.
void WriteLearntProject(const TLearntUnit& Unit, uint8_t UnitId, const std::string& FileName, bool Replay);
