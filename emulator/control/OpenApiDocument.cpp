/*
 * Builds the OpenAPI description of the control API as JSON text, once, and hands out the same
 * string from then on. Small helpers make the parts that recur (an answer, a refusal, a query
 * parameter, the two operations of a table), and Document joins them with the shared schemas.
 * Nothing is read from an emulator, so the text does not depend on the project or on what is
 * running. Paths, limits and field names are written by hand beside the handlers in
 * EmulatorControl.cpp and have to be changed together with them; the names of the wire fault
 * settings come from WireFaultSettings.
 */
#include "emulator/control/OpenApiDocument.h"

#include "emulator/control/SimulationJson.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The nested braces here follow the rule of nlohmann::json: a list made up of pairs that begin
// with a string becomes an object, any other list an array. So { { "type", "integer" } } is
// {"type": "integer"}, while { 0, 1, 2 } is an array. One pair of braces too few or too many
// changes the document without a compile error.
json JsonAnswer(const char* Description, json Schema)
{
    return { { "description", Description }, { "content", { { "application/json", { { "schema", Schema } } } } } };
}

// Refusals share one schema, a body with the text under "error", so a client can read them all the
// same way. The reference is resolved inside the finished document, where Document adds the schema
// of that name.
json Refusal(const char* Description)
{
    return JsonAnswer(Description, { { "$ref", "#/components/schemas/Error" } });
}

// No "required" is given, which in OpenAPI makes the parameter optional; the schemas passed in
// therefore state the default that applies when it is left out.
json QueryParameter(const char* Name, const char* Description, json Schema)
{
    return { { "name", Name }, { "in", "query" }, { "description", Description }, { "schema", Schema } };
}

// Both operations of one table. Table is only the wording for the summaries; Bits chooses between
// booleans and numbers. With "coil" and true, the one type offered is "bool", which is also the
// default, and the summary reads "Reads values of the coil table".
json TablePath(const char* Table, bool Bits)
{
    // The parameters common to reading and writing. The elements are objects and not pairs, so
    // this list becomes an array, as "parameters" needs.
    const json range = {
        QueryParameter("start", "protocol address of the first value, from 0",
            { { "type", "integer" }, { "minimum", 0 }, { "maximum", 65535 }, { "default", 0 } }),
        QueryParameter("type",
            "value type; wide types span 2 (u32, i32, f32) or 4 (u64, i64, f64) registers in the project's byte "
            "order",
            { { "type", "string" },
                { "enum", Bits ? json { "bool" } : json { "u16", "i16", "u32", "i32", "u64", "i64", "f32", "f64" } },
                { "default", Bits ? "bool" : "u16" } }),
    };
    // A copy, so that count is added for GET alone: a PUT says how many values it writes by the
    // length of its array.
    json count = range;
    count.push_back(
        QueryParameter("count", "number of values", { { "type", "integer" }, { "minimum", 1 }, { "default", 1 } }));
    // "number" and not "integer", because f32 and f64 values can have a fraction. The same schema
    // describes the values read and the values sent.
    const json values = { { "type", "array" }, { "items", { { "type", Bits ? "boolean" : "number" } } } };
    // In "required", the braces around the single word make an array of one name; a bare string
    // there would not be valid OpenAPI.
    return {
        { "get",
            { { "summary", std::string("Reads values of the ") + Table + " table" }, { "parameters", count },
                { "responses",
                    { { "200",
                          JsonAnswer("the values",
                              { { "type", "object" },
                                  { "properties",
                                      { { "table", { { "type", "string" } } }, { "start", { { "type", "integer" } } },
                                          { "type", { { "type", "string" } } }, { "values", values } } } }) },
                        { "400", Refusal("a range beyond the table or an unknown type") },
                        { "404", Refusal("a table this emulator does not have") } } } } },
        { "put",
            { { "summary", std::string("Writes values into the ") + Table + " table from start on" },
                { "parameters", range },
                { "requestBody",
                    { { "required", true },
                        { "content",
                            { { "application/json",
                                { { "schema",
                                    { { "type", "object" }, { "required", { "values" } },
                                        { "properties", { { "values", values } } } } } } } } } } },
                { "responses",
                    { { "200", JsonAnswer("written", { { "type", "object" } }) },
                        { "400", Refusal("not valid JSON, a value out of range or a range beyond the table") },
                        { "404", Refusal("a table this emulator does not have") },
                        { "413", Refusal("a body beyond the limit") } } } } },
    };
}

// Builds the pieces used several times first, then the paths, then the schemas they refer to, and
// puts them together at the end. A new route of the control needs an entry here, or clients that
// read the document will not know it.
json Document()
{
    // Shared by /status, /run and /stop: the commands answer with the same Status object, so a
    // client sees the outcome without a second request.
    const json status = JsonAnswer("the emulator's state", { { "$ref", "#/components/schemas/Status" } });
    // Used for the body of PUT and for the answers alike. The schema lists no setting as required,
    // since a PUT may name just those it changes.
    const json simulationSchema = { { "$ref", "#/components/schemas/Simulation" } };
    // An object with free keys and integer values, for counts whose keys are known only at run
    // time, such as function codes and masters: {"3": 12, "16": 4}.
    const json counted = { { "type", "object" }, { "additionalProperties", { { "type", "integer" } } } };
    // The paths are relative to the server URL given at the end, so "/status" stands for
    // "/api/v1/status". The maxima 60000 and 10000 of /writes repeat LongestWaitMs and MostWrites
    // of the control and must follow them when they change.
    json paths = {
        { "/status", { { "get", { { "summary", "The emulator's state" }, { "responses", { { "200", status } } } } } } },
        { "/simulation",
            { { "get",
                  { { "summary", "The test settings in force" },
                      { "responses", { { "200", JsonAnswer("the settings", simulationSchema) } } } } },
                { "put",
                    { { "summary", "Replaces the settings the body names, in force from the next request" },
                        { "requestBody",
                            { { "required", true },
                                { "content", { { "application/json", { { "schema", simulationSchema } } } } } } },
                        { "responses",
                            { { "200", JsonAnswer("the settings now", simulationSchema) },
                                { "400", Refusal("an unknown setting or a value out of range") } } } } } } },
        { "/counters",
            { { "get",
                { { "summary", "Requests per function code and master, exceptions per code, faults made" },
                    { "responses",
                        { { "200",
                            JsonAnswer("the counts since the start",
                                { { "type", "object" },
                                    { "properties",
                                        { { "requests", { { "type", "integer" } } }, { "functions", counted },
                                            { "masters", counted }, { "exceptions", counted },
                                            { "faults", counted } } } }) } } } } } } },
        { "/writes",
            { { "get",
                { { "summary", "The masters' writes after seq, oldest first; waits up to wait ms for one" },
                    { "parameters",
                        { QueryParameter("after", "the last seq seen (0: from the first kept)",
                              { { "type", "integer" }, { "minimum", 0 }, { "default", 0 } }),
                            QueryParameter("wait", "longest wait in ms while there is none",
                                { { "type", "integer" }, { "minimum", 0 }, { "maximum", 60000 }, { "default", 0 } }),
                            QueryParameter("count", "most writes answered",
                                { { "type", "integer" }, { "minimum", 0 }, { "maximum", 10000 },
                                    { "default", 1000 } }) } },
                    { "responses",
                        { { "200",
                            JsonAnswer("the writes and the latest seq",
                                { { "type", "object" },
                                    { "properties",
                                        { { "writes",
                                              { { "type", "array" },
                                                  { "items", { { "$ref", "#/components/schemas/Write" } } } } },
                                            { "last", { { "type", "integer" } } } } } }) } } } } } } },
        { "/run",
            { { "post",
                { { "summary", "Run: the server, the gateways and the script start" },
                    { "responses", { { "200", status }, { "409", Refusal("the server could not start") } } } } } } },
        { "/stop",
            { { "post",
                { { "summary", "Stop: the gateways, the script and the server stop" },
                    { "responses", { { "200", status } } } } } } },
        { "/openapi.json",
            { { "get",
                { { "summary", "This document" },
                    { "responses", { { "200", { { "description", "OpenAPI 3.0" } } } } } } } } },
    };
    // Added one by one because TablePath makes the whole entry. The flag must fit the table: true
    // for the two tables of bits, false for the two of registers.
    paths["/holding"] = TablePath("holding register", false);
    paths["/input"] = TablePath("input register", false);
    paths["/coils"] = TablePath("coil", true);
    paths["/discrete"] = TablePath("discrete input", true);
    const json integer = { { "type", "integer" } };
    // The names here are the targets of the "#/components/schemas/..." references above. Those are
    // plain strings, so a renamed schema leaves them pointing nowhere without any error in the
    // build.
    json schemas = {
        { "Error",
            { { "type", "object" },
                { "properties", { { "error", { { "type", "string" }, { "description", "what is wrong" } } } } } } },
        { "Status",
            { { "type", "object" },
                { "properties",
                    { { "running", { { "type", "boolean" } } }, { "port", integer }, { "unit", integer },
                        { "masters", integer }, { "last_master", { { "type", "string" } } },
                        { "project", { { "type", "string" } } }, { "requests", integer }, { "faults", counted } } } } },
        { "Simulation",
            { { "type", "object" },
                { "properties",
                    { { "delay_ms", integer }, { "jitter_ms", integer },
                        { "no_answer_percent", { { "type", "number" }, { "minimum", 0 }, { "maximum", 100 } } },
                        { "exception_code", { { "type", "integer" }, { "enum", { 0, 1, 2, 3, 4, 6 } } } },
                        { "exception_functions", { { "type", "array" }, { "items", integer } } },
                        { "exception_addresses",
                            { { "type", "string" },
                                { "description", "\"100-199\", \"7\" or \"\" for every address" } } },
                        { "close_every", integer } } } } },
        { "Write",
            { { "type", "object" },
                { "properties",
                    { { "seq", integer }, { "time", { { "type", "string" }, { "format", "date-time" } } },
                        { "master", { { "type", "string" } } }, { "function", integer },
                        { "table", { { "type", "string" } } }, { "address", integer },
                        { "values", { { "type", "array" } } } } } } },
    };
    // A reference into schemas, not a copy: the settings added through it have to be in place
    // before schemas is copied into the document below.
    json& simulation = schemas["Simulation"]["properties"];
    // The names come from the code that handles the settings, so a wire fault added there appears
    // here by itself, described as a percentage from 0 to 100.
    for (const std::string& name : WireFaultSettings())
        simulation[name] = { { "type", "number" }, { "minimum", 0 }, { "maximum", 100 } };
    // A pause in ms and not a percentage, so it is set apart from the loop and has no upper limit
    // of 100.
    simulation["piece_pause_ms"] = integer;
    // The server URL has no host, so clients resolve it against the address they fetched the
    // document from, whatever the port. The two entries under "security" are alternatives: the
    // empty object allows requests without a token, the other one asks for a bearer token. Both
    // are listed because the control can be started with or without one.
    return {
        { "openapi", "3.0.3" },
        { "info", { { "title", "regsim control API" }, { "version", "1" } } },
        { "servers", { { { "url", "/api/v1" } } } },
        { "components",
            { { "schemas", schemas },
                { "securitySchemes", { { "bearer", { { "type", "http" }, { "scheme", "bearer" } } } } } } },
        { "security", { json::object(), { { "bearer", json::array() } } } },
        { "paths", paths },
    };
}

} // namespace

const std::string& OpenApiDocument()
{
    // Built on the first call; the language guarantees that this happens once even when several
    // request threads ask together. The string lives until the program ends, so the returned
    // reference stays valid. The keys come out in alphabetical order, as nlohmann::json sorts
    // them, and not as written above.
    static const std::string text = Document().dump();
    return text;
}
