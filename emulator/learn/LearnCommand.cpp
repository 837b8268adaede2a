/*
 * Runs the whole learning pass, from a capture file to project files and a printed summary. The
 * reader hands TCP segments to the conversations, these hand paired exchanges to the learner, and
 * its units are then described and written one by one. Nothing is written until the capture has
 * been read to its end and at least one unit was found.
 */
#include "emulator/learn/LearnCommand.h"

#include "common/base/Errors.h"
#include "common/base/Paths.h"
#include "common/base/Translation.h"
#include "common/files/EmulatorProjectFiles.h"
#include "emulator/learn/DeviceLearner.h"
#include "emulator/learn/LearntProject.h"

#include <cstdio>

namespace {

std::string CountText(uint64_t Count)
{
    return Count == 1 ? std::string(Tr("once")) : Format(Tr("%llu times"), static_cast<unsigned long long>(Count));
}

std::string TableRanges(const TLearntTable& Table)
{
    std::set<int32_t> seen;
    // Size also covers refused addresses, so each point's Seen has to be tested; Points has its
    // full length whenever Size is above 0.
    for (int32_t address = 0; address < Table.Size; ++address)
        if (Table.Points[static_cast<size_t>(address)].Seen)
            seen.insert(address);
    return seen.empty() ? std::string(Tr("none")) : RangesText(seen);
}

std::string UnitSummary(uint8_t UnitId, const TLearntUnit& Unit)
{
    std::string text = Format(Tr("Unit %d:"), UnitId);
    for (const TMemoryTable table : { TMemoryTable::HoldingRegisters, TMemoryTable::InputRegisters, TMemoryTable::Coils,
             TMemoryTable::DiscreteInputs })
        text += Format(" %s %s;", MemoryTableName(table), TableRanges(Unit.Table(table)).c_str());
    // Each table's text ends in a semicolon; the last one becomes the line break.
    text.back() = '\n';
    std::string functions;
    for (const auto& [function, count] : Unit.Functions)
        functions += Format(functions.empty() ? "FC%d %s" : ", FC%d %s", function, CountText(count).c_str());
    text += Format(Tr("  Function codes: %s\n"), functions.empty() ? Tr("none") : functions.c_str());
    std::string exceptions;
    for (const auto& [refusal, count] : Unit.Exceptions)
        exceptions += Format(exceptions.empty() ? Tr("FC%d exception %d %s") : Tr(", FC%d exception %d %s"),
            refusal.first, refusal.second, CountText(count).c_str());
    text += Format(Tr("  Exceptions: %s\n"), exceptions.empty() ? Tr("none") : exceptions.c_str());
    return text;
}

// With one unit asked for, the output name is used with the project extension. Otherwise the unit
// number goes before the extension, so output "plant" gives unit 3 the base name "plant-3" and the
// units do not overwrite each other.
std::string ProjectFileName(const TLearnOptions& Options, uint8_t UnitId)
{
    if (Options.Unit)
        return ChangeFileExt(Options.Output, ProjectFileExt);
    return ChangeFileExt(Options.Output, "") + "-" + std::to_string(UnitId) + ProjectFileExt;
}

} // namespace

TLearnResult LearnFromCapture(const TLearnOptions& Options)
{
    TDeviceLearner learner(Options.Replay);
    // The callback holds the learner by reference, so the learner is declared first and outlives
    // the conversations.
    TModbusConversations conversations(Options.DevicePort, [&](const TModbusExchange& Exchange) {
        if (!Options.Unit || Exchange.Unit == *Options.Unit)
            learner.Add(Exchange);
    });
    uint64_t damagedPackets = 0;
    try {
        TCaptureReader reader(Options.Capture);
        reader.ReadAll([&](const TCapturedSegment& Segment) { conversations.Add(Segment); });
        // Copied out here because the reader ends with the try block, while the summary needs the
        // number later.
        damagedPackets = reader.DamagedPackets();
    } catch (const ECaptureError& Error) {
        throw ELearnError(Error.what());
    }
    conversations.Finish();
    const TConversationCounts counts = conversations.Counts();
    const std::string where = Options.DevicePort ? Format(Tr("on port %d"), *Options.DevicePort) : Tr("on any port");
    // Tells two cases apart: exchanges were found but none for the unit asked for, or there was no
    // usable traffic at all.
    if (learner.Units().empty()) {
        if (Options.Unit && counts.Exchanges > 0)
            throw ELearnError(
                Format(Tr("unit %d does not answer in the capture '%s'"), *Options.Unit, Options.Capture.c_str()));
        throw ELearnError(
            Format(Tr("no Modbus traffic %s in the capture '%s'"), where.c_str(), Options.Capture.c_str()));
    }

    TLearnResult result;
    std::string units;
    for (const auto& [unitId, unit] : learner.Units())
        units += (units.empty() ? "" : ", ") + std::to_string(unitId);
    result.Summary = Format(Tr("Capture: %s, Modbus %s\n"), Options.Capture.c_str(), where.c_str());
    result.Summary += Format(Tr("Conversations: %llu\n"), static_cast<unsigned long long>(counts.Conversations));
    result.Summary += Format(Tr("Units: %s\n"), units.c_str());
    for (const auto& [unitId, unit] : learner.Units())
        result.Summary += UnitSummary(unitId, unit);
    result.Summary += Format(Tr("Frames not paired: %llu\n"), static_cast<unsigned long long>(counts.Unpaired));
    // One figure from three stages: frames the conversations found damaged, packets the reader
    // passed over, and answers that did not fit their requests.
    result.Summary += Format(Tr("Frames damaged: %llu\n"),
        static_cast<unsigned long long>(counts.Damaged + damagedPackets + learner.Mismatched()));
    // Units come in ascending order. If a write throws, the projects written before it stay on
    // disk and no result is returned.
    for (const auto& [unitId, unit] : learner.Units()) {
        const std::string file = ProjectFileName(Options, unitId);
        WriteLearntProject(unit, unitId, file, Options.Replay);
        result.Projects.push_back(file);
        result.Summary += Format(Tr("Project written: %s\n"), file.c_str());
    }
    return result;
}

// Only these two error types become a message and status 1; any other exception passes to the
// caller.
int RunLearn(const TLearnOptions& Options)
{
    try {
        std::fputs(LearnFromCapture(Options).Summary.c_str(), stdout);
        return 0;
    } catch (const ELearnError& Error) {
        std::fprintf(stderr, "regsim: %s\n", Error.what());
    } catch (const EFileError& Error) {
        std::fprintf(stderr, "regsim: %s\n", Error.what());
    }
    return 1;
}
