/*
 * Serves the dispatcher's HTTP API and relays requests to the emulators' own APIs.
 * StartRelayControl opens the server and then adds options to the fleet, so that emulators started
 * afterwards open an API too and print its URL to their output files. For each request Units
 * copies the rows on the main thread and then looks for those URLs in the files; Forward picks one
 * unit from that copy, waits briefly if its URL is still to come, and repeats the request there.
 * One token serves both sides: callers of this server and the requests sent on.
 */
#include "dispatcher/control/RelayControl.h"

#include "common/base/Conversions.h"
#include "common/control/StartControl.h"
#include "dispatcher/core/Dispatcher.h"
#include "dispatcher/core/EmulatorProcess.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

namespace {

// The emulator tells its URL among its first lines; its request log may follow at length.
constexpr size_t UrlSearchBytes = 64 * 1024;
// Longer than the longest wait of a long poll the emulator takes.
constexpr time_t ForwardReadSeconds = 75;
// How long a request waits for a started emulator to tell its URL, and how often it looks.
constexpr std::chrono::seconds UrlWait { 3 };
// With UrlWait this makes about 60 looks at the file at most.
constexpr std::chrono::milliseconds UrlPoll { 50 };
// Has to match the emulator's output letter for letter; if the wording changes there, its URL is
// no longer found and requests for it end in 503.
constexpr const char* UrlLinePrefix = "regsim: control API on ";

// The dispatcher's own resources; each emulator describes its own at /units/U/openapi.json.
nlohmann::json RelayOpenApi()
{
    // In these nested braces the JSON library takes a list of pairs that each begin with a string
    // as an object, and other lists as arrays. The additional braces around "url" therefore make
    // "servers" an array of one object; removing a pair changes the document's shape without a
    // compile error.
    const nlohmann::json error = { { "description", "one sentence saying what is wrong" },
        { "content",
            { { "application/json",
                { { "schema",
                    { { "type", "object" }, { "properties", { { "error", { { "type", "string" } } } } } } } } } } } };
    const nlohmann::json unitParameter
        = { { "name", "unit" }, { "in", "path" }, { "required", true }, { "schema", { { "type", "integer" } } } };
    const nlohmann::json forwarded
        = { { "summary", "Forwarded to the control API of the unit's emulator" }, { "parameters", { unitParameter } },
              { "responses",
                  { { "200", { { "description", "the emulator's answer" } } }, { "404", error }, { "502", error },
                      { "503", error } } } };
    return { { "openapi", "3.0.3" }, { "info", { { "title", "regrelay control API" }, { "version", "1" } } },
        { "servers", { { { "url", "/api/v1" } } } },
        { "paths",
            { { "/units",
                  { { "get",
                      { { "summary", "The rows of the unit table and their emulators" },
                          { "responses",
                              { { "200",
                                  { { "description",
                                      "unit, project, port, started and control URL of each row" } } } } } } } } },
                { "/units/{unit}/{resource}", { { "get", forwarded }, { "put", forwarded }, { "post", forwarded } } },
                { "/openapi.json",
                    { { "get",
                        { { "summary", "This document" },
                            { "responses", { { "200", { { "description", "OpenAPI 3.0" } } } } } } } } } } } };
}

} // namespace

// A copy of what one table row said at the time of the request, usable after the main thread has
// moved on. Control stays empty for an emulator that is not started or has not told its URL yet.
struct TRelayControl::TUnitEmulator {
    int32_t Unit = 0;
    std::string Project;
    uint16_t Port = 0;
    bool Started = false;
    std::filesystem::path Output; ///< its output file
    std::optional<std::string> Control;
};

std::optional<std::string> EmulatorControlUrl(const std::filesystem::path& File)
{
    // A file that cannot be opened reads as empty text and so ends as "no URL", not as an error.
    std::ifstream in(File, std::ios::binary);
    std::string text(UrlSearchBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer is the normal case; gcount tells how much of it was filled,
    // and the rest is cut off.
    text.resize(static_cast<size_t>(in.gcount()));
    const size_t at = text.find(UrlLinePrefix);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t start = at + std::char_traits<char>::length(UrlLinePrefix);
    const size_t end = text.find('\n', start);
    if (end == std::string::npos)
        return std::nullopt; // not written whole yet
    return text.substr(start, end - start);
}

std::vector<std::string> EmulatorControlOptions(const TControlOptions& Options)
{
    if (!Options.Endpoint)
        return {};
    // Port 0 lets the system choose a free port, so emulators on one machine do not collide; the
    // number chosen is known only from the URL each one prints.
    std::vector<std::string> options { "--control", "127.0.0.1:0" };
    // Hands on the name of the token file, not the token, so each emulator reads the same secret
    // itself.
    if (Options.TokenFile)
        options.insert(options.end(), { "--control-token", *Options.TokenFile });
    return options;
}

// The member Token is copied from the parameter before Server moves the parameter away. The order
// of declaration in the class decides this, so Token must stay declared before Server. The
// handlers keep `this`, and the dispatcher is held by reference, so it must outlive this object.
TRelayControl::TRelayControl(
    TDispatcher& Dispatcher, const TControlEndpoint& Endpoint, std::optional<std::string> Token)
    : Dispatcher(Dispatcher)
    , Token(Token)
    , Server(Endpoint, std::move(Token))
{
    Server.Get("/units", [this](const httplib::Request&, httplib::Response& Response) {
        nlohmann::json units = nlohmann::json::array();
        for (const TUnitEmulator& unit : Units())
            units.push_back({ { "unit", unit.Unit }, { "project", unit.Project }, { "port", unit.Port },
                { "started", unit.Started }, { "control", unit.Control ? nlohmann::json(*unit.Control) : nullptr } });
        ReplyJson(Response, { { "units", units } });
    });
    Server.Get("/openapi.json",
        [](const httplib::Request&, httplib::Response& Response) { ReplyJson(Response, RelayOpenApi()); });
    // For /units/3/registers group 1 is "3" and group 2 "/registers". Forward reads them by
    // number, so a group added before them would shift both. The optional minus lets a negative
    // unit reach Forward and get its 404 message.
    const std::string forwarded = R"(/units/(-?\d+)(/.*))";
    auto forward = [this](const httplib::Request& Request, httplib::Response& Response) { Forward(Request, Response); };
    Server.Get(forwarded, forward);
    Server.Put(forwarded, forward);
    Server.Post(forwarded, forward);
}

// Rows without a unit or with an unusable port are left out, as are those past
// TFleet::MaxEmulators, so Forward answers 404 for them.
std::vector<TRelayControl::TUnitEmulator> TRelayControl::Units() const
{
    std::vector<TUnitEmulator> units;
    if (!Dispatcher.MainThread.Synchronize([&] {
            const std::vector<TUnitRow>& rows = Dispatcher.Table.Rows();
            for (size_t slot = 0; slot < std::min(rows.size(), TFleet::MaxEmulators); ++slot) {
                const int64_t port = RowPort(Dispatcher.Settings, slot);
                // Checked before the port is narrowed to 16 bits below.
                if (!rows[slot].Unit || CheckRowPort(Dispatcher.Settings, slot) != TRowPortCheck::Usable)
                    continue;
                units.push_back({ .Unit = *rows[slot].Unit,
                    .Project = rows[slot].ConfigFile,
                    .Port = static_cast<uint16_t>(port),
                    .Started = Dispatcher.Fleet.EmulatorPIDs[slot] != 0,
                    .Output = EmulatorOutputFile(Dispatcher.Fleet.OutputDir, static_cast<uint16_t>(port)),
                    .Control = std::nullopt });
            }
        }))
        throw EControlRequest(503, "The dispatcher is closing.");
    // Done after the main thread is released, so that reading files does not hold it up.
    for (TUnitEmulator& unit : units)
        if (unit.Started)
            unit.Control = EmulatorControlUrl(unit.Output);
    return units;
}

void TRelayControl::Forward(const httplib::Request& Request, httplib::Response& Response) const
{
    // Empty when the digits do not make a usable number; then no row matches and the answer is
    // 404. Should two rows share a unit, the first in the table is taken.
    const auto unitNumber = TryStrToInt(Request.matches[1].str());
    const std::vector<TUnitEmulator> units = Units();
    const auto unit = std::find_if(
        units.begin(), units.end(), [&](const TUnitEmulator& Each) { return unitNumber && Each.Unit == *unitNumber; });
    if (unit == units.end())
        throw EControlRequest(404, "There is no unit " + Request.matches[1].str() + " in the unit table.");
    // An emulator just started tells its URL within moments.
    std::optional<std::string> control = unit->Control;
    // Started comes from the copy and is not refreshed: a unit that was stopped then skips the
    // wait and gets 503 at once, while one that was started is given the full three seconds. The
    // wait holds up the thread of this request.
    const auto end = std::chrono::steady_clock::now() + UrlWait;
    while (unit->Started && !control && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(UrlPoll);
        control = EmulatorControlUrl(unit->Output);
    }
    if (!control)
        throw EControlRequest(
            503, "The emulator of unit " + std::to_string(unit->Unit) + " has no control API running.");
    // "http://127.0.0.1:PORT/api/v1": the emulators listen on loopback.
    static const std::regex url(R"(http://([^/]+):(\d+)(/.*))");
    // The matches point into the string in control, which must stay alive and unchanged while
    // parts is used.
    std::smatch parts;
    if (!std::regex_match(*control, parts, url))
        throw EControlRequest(502, "The emulator of unit " + std::to_string(unit->Unit) + " told no usable URL.");
    httplib::Client client(parts[1].str(), std::stoi(parts[2].str()));
    client.set_read_timeout(ForwardReadSeconds, 0);
    httplib::Headers headers;
    // The caller's headers are not passed on; the emulator gets the dispatcher's token, which it
    // was started with.
    if (Token)
        headers.emplace("Authorization", "Bearer " + *Token);
    // A URL ending in /api/v1 and a group 2 of "/registers" give "/api/v1/registers".
    std::string path = parts[3].str() + Request.matches[2].str();
    // The matched path has no query, and params hold decoded text, so the query is built anew and
    // encoded again: a value `a&b` goes out as `a%26b` and does not split in two.
    if (!Request.params.empty()) {
        std::string query;
        for (const auto& [name, value] : Request.params)
            query += (query.empty() ? "?" : "&") + httplib::detail::encode_query_param(name) + "="
                + httplib::detail::encode_query_param(value);
        path += query;
    }
    // Both sides speak JSON only.
    const char* type = "application/json";
    // Only GET, PUT and POST are routed here, so the last branch is POST.
    const httplib::Result result = Request.method == "GET" ? client.Get(path, headers)
        : Request.method == "PUT"                          ? client.Put(path, headers, Request.body, type)
                                                           : client.Post(path, headers, Request.body, type);
    // True only when no HTTP answer came at all, such as a refused connection or a timeout. An
    // error status from the emulator is an answer and is passed on with its body.
    if (!result)
        throw EControlRequest(502,
            "The emulator of unit " + std::to_string(unit->Unit) + " did not answer ("
                + httplib::to_string(result.error()) + ").");
    Response.status = result->status;
    Response.set_content(result->body, type);
}

std::unique_ptr<TRelayControl> StartRelayControl(TDispatcher& Dispatcher, const TControlOptions& Options)
{
    auto control
        = StartControl("regrelay", Options, [&](const TControlEndpoint& Endpoint, std::optional<std::string> Token) {
              return std::make_unique<TRelayControl>(Dispatcher, Endpoint, std::move(Token));
          });
    // Added only once the server has started: if StartControl throws, the fleet's options are
    // untouched. Without an endpoint the list is empty and nothing is added. Call this once,
    // before emulators are started, since each call appends again.
    const std::vector<std::string> emulatorOptions = EmulatorControlOptions(Options);
    Dispatcher.Fleet.EmulatorOptions.insert(
        Dispatcher.Fleet.EmulatorOptions.end(), emulatorOptions.begin(), emulatorOptions.end());
    return control;
}
