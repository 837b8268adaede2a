/*
 * Writes one learnt unit as an emulator project in two steps. WriteLearntProject first fills
 * in-memory tables and settings and saves them as a project, then reopens the saved project file
 * to add served functions, gaps and replay generators, and writes it again together with the
 * replay file. The second step depends on the first, as it edits the text the save produced. The
 * other functions turn learnt data into the texts, sets and series that these steps store.
 */
#include "emulator/learn/LearntProject.h"

#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/FileSet.h"
#include "common/files/IniFile.h"
#include "emulator/core/project/EmulatorProject.h"

#include <algorithm>
#include <ctime>

namespace {

// What a project serves when it names no functions.
const std::set<int32_t> DefaultFunctions { 1, 2, 3, 4, 5, 6, 15, 16 };
// What a project can be told to serve beyond them.
const std::set<int32_t> OptionalFunctions { 22, 23 };

// Gives UTC without the date, so the text does not depend on the machine's time zone: 3661000000
// microseconds become 01:01:01.
std::string TimeOfDay(int64_t TimeUs)
{
    const std::time_t seconds = static_cast<std::time_t>(TimeUs / 1000000);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &parts);
    return text;
}

// Rows 1..Size of a memory's registers (AsRegisters) or bits hold the table's points.
void FillMemory(
    TSlaveMemory& Memory, const TLearntTable& Table, const std::vector<TEndpoint>& Masters, bool AsRegisters)
{
    if (AsRegisters) {
        Memory.SetNumRegisters(Table.Size);
        Memory.FillRegisters(true, 0);
    } else {
        Memory.SetNumBits(Table.Size);
        Memory.FillBits(true, 0);
    }
    // Addresses count from 0 and rows from 1, so address 0 lands in row 1. Points not seen, such
    // as refused ones below Size, are skipped and keep what the fill above gave them.
    for (int32_t address = 0; address < Table.Size; ++address) {
        const TLearntPoint& point = Table.Points[static_cast<size_t>(address)];
        if (!point.Seen)
            continue;
        if (AsRegisters) {
            Memory.SetRegisterValue(address + 1, point.Value);
            Memory.SetRegisterCell(address + 1, InfoCol, SightingsText(point.Sightings, Masters));
        } else {
            Memory.SetBitValue(address + 1, point.Value != 0);
            Memory.SetBitCell(address + 1, BitInfoCol, SightingsText(point.Sightings, Masters));
        }
    }
}

// The addresses refused and never answered.
std::set<int32_t> Gaps(const TLearntTable& Table)
{
    // One refused request can cover addresses that exist. If 100 to 109 were refused together but
    // 100 to 104 were answered in another request, the gaps are 105 to 109.
    std::set<int32_t> gaps;
    for (const int32_t address : Table.Refused)
        if (Table.Points.empty() || !Table.Points[static_cast<size_t>(address)].Seen)
            gaps.insert(address);
    return gaps;
}

std::set<int32_t> ServedFunctions(const TLearntUnit& Unit)
{
    // Exception code 1 means the function is not supported. Those functions are erased last, so
    // one that was both answered and refused this way is left out. With 23 answered and 4 refused,
    // the set is 1, 2, 3, 5, 6, 15, 16 and 23.
    std::set<int32_t> functions = DefaultFunctions;
    for (const auto& [function, count] : Unit.Functions)
        if (OptionalFunctions.contains(function))
            functions.insert(function);
    for (const auto& [refusal, count] : Unit.Exceptions)
        if (refusal.second == 1)
            functions.erase(refusal.first);
    return functions;
}

// The series of the points that changed, in milliseconds from the first of their samples.
TReplaySeries ChangedSeries(const TReplaySeries& Series)
{
    // All points share one start, which keeps their timing relative to each other. Samples at 5000
    // and 7000 for one point and at 6000 and 6500 for another become 0 and 2000, and 1000 and
    // 1500. A point with a single sample is left out and does not affect the start. If no point
    // changed, INT64_MAX is never used, because the second loop skips them all.
    TReplaySeries changed;
    int64_t start = INT64_MAX;
    for (const auto& [point, samples] : Series)
        if (samples.size() > 1)
            start = std::min(start, samples.front().Milliseconds);
    for (const auto& [point, samples] : Series) {
        if (samples.size() < 2)
            continue;
        std::vector<TReplaySample>& rebased = changed[point];
        for (const TReplaySample& sample : samples)
            rebased.push_back({ sample.Milliseconds - start, sample.Value });
    }
    return changed;
}

} // namespace

std::string RangesText(const std::set<int32_t>& Numbers)
{
    std::string text;
    for (auto it = Numbers.begin(); it != Numbers.end();) {
        const int32_t first = *it;
        int32_t last = first;
        // This condition moves the outer iterator on, which is why the for statement has no step
        // of its own. It stops at the first number that does not continue the run.
        while (++it != Numbers.end() && *it == last + 1)
            last = *it;
        if (!text.empty())
            text += ',';
        text += std::to_string(first);
        if (last != first)
            text += (last == first + 1 ? ',' : '-') + std::to_string(last);
    }
    return text;
}

std::string SightingsText(const std::vector<TSighting>& Sightings, const std::vector<TEndpoint>& Masters)
{
    std::string text;
    for (const TSighting& sighting : Sightings) {
        if (!text.empty())
            text += "; ";
        // The learner uses an index past the end of Masters once it has run out of numbers for new
        // masters.
        const std::string master = sighting.Master < Masters.size() ? EndpointAddressText(Masters[sighting.Master])
                                                                    : std::string(Tr("other masters"));
        const std::string first = TimeOfDay(sighting.FirstUs);
        text += sighting.Count == 1
            ? Format(Tr("FC%d by %s, once, at %s"), sighting.Function, master.c_str(), first.c_str())
            : Format(Tr("FC%d by %s, %llu times, first %s"), sighting.Function, master.c_str(),
                static_cast<unsigned long long>(sighting.Count), first.c_str());
    }
    return text;
}

void WriteLearntProject(const TLearntUnit& Unit, uint8_t UnitId, const std::string& FileName, bool Replay)
{
    // The project is built over these local objects, so they are declared before it. Filling them
    // between New and Save is what puts the learnt data into the saved project.
    TSlaveMemory memory;
    TSlaveMemory inputs;
    TSlaveTables tables(memory, inputs);
    TEmulatorSettings settings;
    TComSettings comSettings;
    TEventLog eventLog("");
    std::string script;
    TRecentList recentList;
    TEmulatorProject project(tables, settings, comSettings, eventLog, script, "", recentList, "regsim");
    project.New();
    settings.ModbusSlave = UnitId;
    if (!Unit.Ports.empty()) {
        // The port with the most exchanges wins: 40 on 502 against 3 on 1502 gives 502. On a tie
        // max_element returns the first, which is the lowest port in the map's order. The Rtu flag
        // decides which of the two port settings receives it.
        const auto busiest = std::max_element(
            Unit.Ports.begin(), Unit.Ports.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        (Unit.Rtu ? settings.Simulation.RtuOverTcpPort : settings.TcpIpPort) = busiest->first;
    }
    // Holding registers and coils share one memory, as its registers and its bits; input registers
    // and discrete inputs share the other in the same way.
    FillMemory(memory, Unit.Table(TMemoryTable::HoldingRegisters), Unit.Masters, true);
    FillMemory(memory, Unit.Table(TMemoryTable::Coils), Unit.Masters, false);
    // Input tables seen become tables of their own, which the project's save writes.
    if (const TLearntTable& learnt = Unit.Table(TMemoryTable::InputRegisters); learnt.Size > 0) {
        tables.SetInputRegisters(TInputRegisterMode::Own);
        FillMemory(inputs, learnt, Unit.Masters, true);
    }
    if (const TLearntTable& learnt = Unit.Table(TMemoryTable::DiscreteInputs); learnt.Size > 0) {
        tables.SetDiscreteInputs(TDiscreteInputMode::Own);
        FillMemory(inputs, learnt, Unit.Masters, false);
    }
    project.Save(FileName);

    // Then the keys and files the project's save leaves to the features that own them.
    const std::string projectFile = ChangeFileExt(FileName, ProjectFileExt);
    const std::string replayFile = ChangeFileExt(FileName, ReplayFileExt);
    // Names both files that may be written below. It is taken after the save and before the
    // project file is read back, and is handed to WriteFileSet.
    const TFileSetLock lock({ projectFile, replayFile });
    TIniFile ini(projectFile);
    std::vector<TFileContent> files;

    const std::set<int32_t> functions = ServedFunctions(Unit);
    // The key is left out when the set equals the default, since a project without it serves just
    // those functions.
    if (functions != DefaultFunctions)
        ini.WriteString("Project", "Functions", RangesText(functions));
    for (const TMemoryTable table : { TMemoryTable::Coils, TMemoryTable::DiscreteInputs, TMemoryTable::InputRegisters,
             TMemoryTable::HoldingRegisters }) {
        const std::set<int32_t> gaps = Gaps(Unit.Table(table));
        if (!gaps.empty())
            ini.WriteString("AccessMap", std::string("Gaps.") + MemoryTableName(table), RangesText(gaps));
    }
    // The generator keys and the replay file come from the same series, so each point set to
    // replay has its samples in the file. If nothing changed, neither is written.
    if (Replay) {
        const TReplaySeries series = ChangedSeries(Unit.Series);
        for (const auto& [point, samples] : series)
            ini.WriteString("Generators",
                std::string(MemoryTableName(point.Table)) + ":" + std::to_string(point.Address), "replay:loop=on");
        if (!series.empty())
            files.push_back({ replayFile, ReplaySeriesText(series) });
    }
    // The text is taken here, after the last key has been set. The project file goes to the front
    // of the list, ahead of any replay file, and both are passed on in one call.
    files.insert(files.begin(), { projectFile, ini.Text() });
    WriteFileSet(lock, files);
}
