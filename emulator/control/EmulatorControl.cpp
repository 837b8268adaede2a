/*
 * Maps HTTP requests onto a running emulator and turns its state into JSON. The constructor
 * registers the routes, Listen then opens the port, and from there each handler runs on a request
 * thread. Table access, the counters and the write log are used right there, while settings and
 * Run/Stop go through OnMainThread, whose work fills locals that the handler answers from
 * afterwards. Refusals are thrown as EControlRequest with an HTTP status. The destructor ends the
 * long polls on the write log before the server member goes.
 */
#include "emulator/control/EmulatorControl.h"

#include "common/control/StartControl.h"
#include "emulator/control/OpenApiDocument.h"
#include "emulator/control/SimulationJson.h"
#include "emulator/control/TableAccess.h"
#include "emulator/core/Emulator.h"
#include "emulator/core/WriteLog.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Upper bound of the wait parameter of /writes: a long poll keeps its request thread for as long
// as it waits.
constexpr int64_t LongestWaitMs = 60000;
constexpr int64_t MostWrites = 10000;

constexpr std::array Tables { TMemoryTable::HoldingRegisters, TMemoryTable::Coils, TMemoryTable::InputRegisters,
    TMemoryTable::DiscreteInputs };

// "2027-01-04T23:07:08.123Z".
std::string UtcText(std::chrono::system_clock::time_point Time)
{
    // Split into whole seconds for the calendar and a rest for the fraction: 1500 ms gives second
    // 1 and rest 500, so "1970-01-01T00:00:01.500Z".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc {};
    // The _r form fills the caller's struct; gmtime would share one static buffer between the
    // request threads.
    gmtime_r(&seconds, &utc);
    std::array<char, 32> text {};
    const size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    // Padded to three digits, as 7 ms must read ".007" and not ".7". The 19 characters of the date
    // and time, these 5 and the end mark fit the 32.
    std::snprintf(text.data() + length, text.size() - length, ".%03dZ", static_cast<int>(ms % 1000));
    return text.data();
}

nlohmann::json WriteJson(const TMasterWrite& Write)
{
    nlohmann::json values = nlohmann::json::array();
    // Registers are given as numbers, bits as booleans: the logged values 0 and 1 become [0, 1]
    // for holding registers but [false, true] for coils.
    for (const uint16_t value : Write.Values)
        values.push_back(HoldsRegisters(Write.Table) ? nlohmann::json(value) : nlohmann::json(value != 0));
    return { { "seq", Write.Seq }, { "time", UtcText(Write.Time) }, { "master", Write.Master },
        { "function", Write.Function }, { "table", MemoryTableName(Write.Table) }, { "address", Write.Address },
        { "values", values } };
}

// JSON keys are strings, so a numeric key is written in decimal: 12 requests of function 3 become
// {"3": 12}. An empty map gives {}, as the object is made before the loop.
template <class TKey> nlohmann::json CountsJson(const std::map<TKey, uint64_t>& Counts)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, count] : Counts) {
        // Decided at compile time, because std::to_string has no overload for a string and a plain
        // if would not compile for the masters' map.
        if constexpr (std::is_same_v<TKey, std::string>)
            object[key] = count;
        else
            object[std::to_string(key)] = count;
    }
    return object;
}

// The whole object answers /counters; Status takes just its "faults" part, so both use the same
// fault names.
nlohmann::json CountersJson(const TRequestCounts& Counts)
{
    return { { "requests", Counts.Requests }, { "functions", CountsJson(Counts.ByFunction) },
        { "masters", CountsJson(Counts.ByMaster) }, { "exceptions", CountsJson(Counts.Exceptions) },
        { "faults",
            { { "no_answer", Counts.NoAnswers }, { "exception", Counts.FaultExceptions },
                { "close", Counts.FaultCloses }, { "wire", Counts.WireFaults } } } };
}

// The range of a table request: start and count from the query, the type by name.
TTableRange RangeOf(const httplib::Request& Request, TMemoryTable Table, const TSlaveMemory& Memory)
{
    TTableRange range;
    range.Table = Table;
    // Start and count are bounded one by one: start 65535 with count 2 gets through here although
    // it runs past 65535.
    range.Start = static_cast<int32_t>(QueryNumber(Request, "start", 0, 0, 65535));
    range.Count = static_cast<int32_t>(QueryNumber(Request, "count", 1, 1, 65536));
    range.Type = HoldsRegisters(Table) ? TApiValueType::U16 : TApiValueType::Bool;
    if (Request.has_param("type")) {
        // A known name is accepted whatever the table is; whether the type suits registers or bits
        // is not decided here.
        const auto type = ValueTypeNamed(Request.get_param_value("type"));
        if (!type)
            throw EControlRequest(400, "The type must be one of u16, i16, u32, i32, u64, i64, f32, f64 and bool.");
        range.Type = *type;
    }
    range.Order = Memory.ByteOrder();
    return range;
}

} // namespace

TEmulatorControl::TEmulatorControl(
    TEmulator& Emulator, const TControlEndpoint& Endpoint, std::optional<std::string> Token)
    : Emulator(Emulator)
    , Server(Endpoint, std::move(Token))
{
    // Routes are registered here and not in Listen, so the first request already finds them all.
    RouteTables();
    RouteCommands();
    Server.Get("/openapi.json", [](const httplib::Request&, httplib::Response& Response) {
        Response.set_content(OpenApiDocument(), "application/json");
    });
}

void TEmulatorControl::Listen()
{
    Server.Listen();
    // Set after the server listens: when Listen throws, the emulator is not left with the URL of
    // an API that never came up.
    Emulator.ControlUrl = Server.Url();
}

TEmulatorControl::~TEmulatorControl()
{
    Emulator.ControlUrl.clear();
    // Closing is set before the waiters are woken; the other way round, a long poll could wake,
    // still see false and go back to waiting for up to a minute.
    Closing = true;
    Emulator.Writes->WakeWaiters();
}

// Callers pass lambdas that fill their own locals by reference and read them right after, so this
// must not return before Work has run.
void TEmulatorControl::OnMainThread(const std::function<void()>& Work) const
{
    if (!Emulator.MainThread.Synchronize(Work))
        throw EControlRequest(503, "The emulator is closing.");
}

// Made in two steps, so it is not one snapshot: requests served between them can already be in the
// counts. It must be called from a request thread, as /status, /run and /stop do.
nlohmann::json TEmulatorControl::Status() const
{
    nlohmann::json status;
    OnMainThread([&] {
        const TTrafficFigures traffic = Emulator.Traffic();
        status = { { "running", Emulator.Running() }, { "port", Emulator.ServerPort() },
            { "unit", Emulator.Settings.ModbusSlave }, { "masters", traffic.Masters },
            { "last_master", traffic.LastMaster }, { "project", Emulator.Project.ProjectPath() } };
    });
    // One copy of the counts serves both fields, so that "requests" and "faults" belong to the
    // same moment.
    const TRequestCounts counts = Emulator.Counters->Counts();
    status["requests"] = counts.Requests;
    status["faults"] = CountersJson(counts)["faults"];
    return status;
}

void TEmulatorControl::RouteTables()
{
    // The handlers outlive this loop, so they capture table by value. OpenApiDocument writes its
    // table paths out by hand; a table added here needs its entry there too.
    for (const TMemoryTable table : Tables) {
        const std::string path = std::string("/") + MemoryTableName(table);
        Server.Get(path, [this, table](const httplib::Request& Request, httplib::Response& Response) {
            const TTableRange range = RangeOf(Request, table, Emulator.Memory);
            ReplyJson(Response,
                { { "table", MemoryTableName(table) }, { "start", range.Start }, { "type", ValueTypeName(range.Type) },
                    { "values", ReadTable(Emulator.Tables, range) } });
        });
        Server.Put(path, [this, table](const httplib::Request& Request, httplib::Response& Response) {
            const nlohmann::json body = JsonBody(Request);
            // Has to come before body["values"]: the body is const, and operator[] on a const json
            // requires the key to exist. A body that is no object, such as [1, 2], ends here as
            // well.
            if (!body.contains("values"))
                throw EControlRequest(400, "The body must hold values, as {\"values\": [1, 2]}.");
            const TTableRange range = RangeOf(Request, table, Emulator.Memory);
            WriteTable(Emulator.Tables, range, body["values"]);
            // Reached only when WriteTable has not thrown; "written" is the length of the array
            // sent, not the count of the query.
            ReplyJson(Response,
                { { "table", MemoryTableName(table) }, { "start", range.Start },
                    { "written", body["values"].size() } });
        });
    }
}

void TEmulatorControl::RouteCommands()
{
    Server.Get(
        "/status", [this](const httplib::Request&, httplib::Response& Response) { ReplyJson(Response, Status()); });
    Server.Get("/simulation", [this](const httplib::Request&, httplib::Response& Response) {
        nlohmann::json settings;
        OnMainThread([&] { settings = SimulationJson(Emulator.Settings.Simulation.Faults); });
        ReplyJson(Response, settings);
    });
    Server.Put("/simulation", [this](const httplib::Request& Request, httplib::Response& Response) {
        const nlohmann::json body = JsonBody(Request);
        nlohmann::json settings;
        // Carries a refusal from the main thread back to the request thread, where it can become
        // this request's answer.
        std::exception_ptr refused;
        OnMainThread([&] {
            try {
                // Reading the current settings, merging the body into them and setting the result
                // is one piece of main thread work, so two PUTs at once cannot undo each other's
                // changes. If the body is refused, SetFaults is not called.
                Emulator.SetFaults(SimulationFromJson(Emulator.Settings.Simulation.Faults, body));
                settings = SimulationJson(Emulator.Settings.Simulation.Faults);
            } catch (...) {
                refused = std::current_exception();
            }
        });
        if (refused)
            std::rethrow_exception(refused);
        ReplyJson(Response, settings);
    });
    Server.Get("/counters", [this](const httplib::Request&, httplib::Response& Response) {
        ReplyJson(Response, CountersJson(Emulator.Counters->Counts()));
    });
    Server.Get("/writes", [this](const httplib::Request& Request, httplib::Response& Response) {
        const auto after = static_cast<uint64_t>(QueryNumber(Request, "after", 0, 0, INT64_MAX));
        const std::chrono::milliseconds wait { QueryNumber(Request, "wait", 0, 0, LongestWaitMs) };
        const auto most = static_cast<size_t>(QueryNumber(Request, "count", 1000, 1, MostWrites));
        nlohmann::json writes = nlohmann::json::array();
        for (const TMasterWrite& write : Emulator.Writes->After(after, most, wait, Closing))
            writes.push_back(WriteJson(write));
        // "last" can be ahead of the list, cut by count or overtaken by a new write. With after=5
        // and count=2 the answer may hold 6 and 7 while "last" is 9; the next poll then goes on
        // from 7, not 9.
        ReplyJson(Response, { { "writes", writes }, { "last", Emulator.Writes->LastSeq() } });
    });
    // Makes the handler for /run or /stop. The inner lambda copies this and Run, since it is kept
    // by the server after command has gone out of scope.
    auto command = [this](bool Run) {
        return [this, Run](const httplib::Request&, httplib::Response& Response) {
            std::string failure;
            OnMainThread([&] {
                // As the window's Run/Stop button: only with a project.
                if (!Emulator.Commands().RunStop) {
                    failure = "There is no project to run or stop: open or create one first.";
                    // Leaves only the main thread work; the 409 is thrown below, on the request
                    // thread.
                    return;
                }
                try {
                    if (Run)
                        Emulator.Run();
                    else
                        Emulator.Stop();
                    // Run can fail without throwing, so success is judged by Running afterwards,
                    // with a general text when the server gave no reason.
                    if (Run && !Emulator.Running())
                        failure = Emulator.ServerFailure().empty() ? "The emulator could not start serving."
                                                                   : Emulator.ServerFailure();
                } catch (const std::exception& error) {
                    failure = error.what();
                }
            });
            if (!failure.empty())
                throw EControlRequest(409, failure);
            // Status goes to the main thread a second time, so it shows the state after the
            // command, including what changed in between.
            ReplyJson(Response, Status());
        };
    };
    Server.Post("/run", command(true));
    Server.Post("/stop", command(false));
}

std::unique_ptr<TEmulatorControl> StartEmulatorControl(TEmulator& Emulator, const TControlOptions& Options)
{
    return StartControl("regsim", Options, [&](const TControlEndpoint& Endpoint, std::optional<std::string> Token) {
        // Only builds the object and its routes; the port is opened by Listen. The control keeps a
        // reference to Emulator, which must therefore outlive it.
        return std::make_unique<TEmulatorControl>(Emulator, Endpoint, std::move(Token));
    });
}
