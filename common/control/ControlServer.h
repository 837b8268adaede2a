#pragma once
// The HTTP side of a program's control API: JSON under /api/v1 on threads of its own,
// beside whatever the program serves. Every answer that is not a success carries one
// sentence saying what is wrong, as {"error": "..."}; a handler that refuses a request
// throws EControlRequest before it changes anything. A body beyond BodyLimit is refused
// unread, and with a token every request must bring it as "Authorization: Bearer TOKEN".
#include "common/control/ControlEndpoint.h"
#include "common/control/ControlRequest.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TControlServer {
public:
    static constexpr size_t BodyLimit = 1 << 20;
    static constexpr const char* Prefix = "/api/v1";

    using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TControlServer(TControlEndpoint Endpoint, std::optional<std::string> Token);
    /// Stops listening and waits for the requests being served.
    ~TControlServer();
    TControlServer(const TControlServer&) = delete;
    TControlServer& operator=(const TControlServer&) = delete;

    /// Routes Method's requests for Prefix + Pattern (a regular expression) to Handler.
    void Get(const std::string& Pattern, THandler Handler);
    void Put(const std::string& Pattern, THandler Handler);
    void Post(const std::string& Pattern, THandler Handler);

    /// Binds the endpoint and serves from a thread of its own; throws std::runtime_error
    /// naming the address when it cannot listen.
    void Listen();
    /// The port bound (the one picked for 0); 0 before Listen.
    uint16_t Port() const { return BoundPort; }
    /// "http://HOST:PORT/api/v1".
    std::string Url() const;

private:
    THandler Guarded(THandler Handler) const;
    /// Remembers that Method serves the resources of Pattern, for the 405 of the others.
    void Route(const char* Method, const std::string& Pattern);
    /// The methods that serve Path, as "GET, PUT"; empty for a path no route serves.
    std::string MethodsOf(const std::string& Path) const;

    const TControlEndpoint Endpoint;
    const std::optional<std::string> Token;
    httplib::Server Http;
    /// Each route's pattern and method, made before Listen, read by the error handler.
    std::vector<std::pair<std::regex, std::string>> Routes;
    std::thread Listener;
    uint16_t BoundPort = 0;
};

/// Answers Value as JSON with Status.
void ReplyJson(httplib::Response& Response, const nlohmann::json& Value, int Status = 200);
/// The request's body as a JSON object; throws EControlRequest (400) for anything else.
nlohmann::json JsonBody(const httplib::Request& Request);
/// The query parameter Name as a whole number from Min to Max, or Default when it is not
/// given; throws EControlRequest (400) for any other text.
int64_t QueryNumber(const httplib::Request& Request, const char* Name, int64_t Default, int64_t Min, int64_t Max);
