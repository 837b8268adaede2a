/*
 * Serves JSON handlers over HTTP with httplib, from a listener thread that the server owns. The
 * constructor installs the token check and the error answers; Get, Put and Post then register
 * routes, and Listen must come after them, since serving threads read the route list without a
 * lock. A request passes the token check, then its handler inside Guarded, which turns exceptions
 * into JSON errors; errors raised by httplib itself get their sentence from the error handler. The
 * free functions at the end help handlers read requests and write answers.
 */
#include "common/control/ControlServer.h"

#include "common/base/Translation.h"

#include <charconv>

namespace {

void ReplyError(httplib::Response& Response, int Status, const std::string& Sentence)
{
    ReplyJson(Response, { { "error", Sentence } }, Status);
}

// Compares in a time that does not tell how much of a guess was right.
bool SameToken(const std::string& Given, const std::string& Token)
{
    // A length mismatch is recorded up front and the loop still runs over all of Given, collecting
    // differences with no early exit. The index wraps for a longer Given, so Token must not be
    // empty; the caller's "Bearer " prefix ensures that.
    unsigned char differ = Given.size() == Token.size() ? 0 : 1;
    for (size_t i = 0; i < Given.size(); ++i)
        differ |= static_cast<unsigned char>(Given[i] ^ Token[i % Token.size()]);
    return differ == 0;
}

// The sentence of an error that httplib answers by itself.
std::string StatusSentence(const httplib::Request& Request, int Status)
{
    switch (Status) {
    case 404:
        return "There is no resource " + Request.path + ".";
    case 405:
        return "The resource " + Request.path + " does not take " + Request.method + ".";
    case 413:
        return "The request body is larger than the limit of " + std::to_string(TControlServer::BodyLimit) + " bytes.";
    case 400:
        return "The request is not valid HTTP (a request without a body needs Content-Length: 0).";
    default:
        return "The request could not be served (HTTP " + std::to_string(Status) + ").";
    }
}

} // namespace

TControlServer::TControlServer(TControlEndpoint Endpoint, std::optional<std::string> Token)
    : Endpoint(std::move(Endpoint))
    , Token(std::move(Token))
{
    Http.set_payload_max_length(BodyLimit);
    // An answer leaves in more than one write: without this a client's delayed ACK holds it back 40 ms.
    Http.set_tcp_nodelay(true);
    // One request per connection: an idle kept-alive connection would hold a worker thread,
    // and the program's stop, for the whole keep-alive wait.
    Http.set_keep_alive_max_count(1);
    // Runs before routing, so without the token even an unknown path answers 401 and does not
    // reveal which resources exist.
    Http.set_pre_routing_handler([this](const httplib::Request& Request, httplib::Response& Response) {
        // "this->" is needed: a plain Token would name the constructor's parameter, which has been
        // moved from. Unhandled lets httplib go on to the routes.
        if (!this->Token || SameToken(Request.get_header_value("Authorization"), "Bearer " + *this->Token))
            return httplib::Server::HandlerResponse::Unhandled;
        Response.set_header("WWW-Authenticate", "Bearer");
        ReplyError(Response, 401, "The request lacks the control token (Authorization: Bearer TOKEN).");
        return httplib::Server::HandlerResponse::Handled;
    });
    Http.set_error_handler([this](const httplib::Request& Request, httplib::Response& Response) {
        // A body means that the sentence was already written, by ReplyError for example, and must
        // not be replaced.
        if (!Response.body.empty())
            return;
        // httplib answers 404 for a path that another method serves.
        if (const std::string methods = MethodsOf(Request.path); Response.status == 404 && !methods.empty()) {
            // Changed before StatusSentence is called, so that the sentence fits 405 and not 404.
            Response.status = 405;
            Response.set_header("Allow", methods);
        }
        ReplyError(Response, Response.status, StatusSentence(Request, Response.status));
    });
}

TControlServer::~TControlServer()
{
    // Stopping makes listen_after_bind return; joining first would wait forever. The thread is not
    // joinable when Listen was never called or threw.
    Http.stop();
    if (Listener.joinable())
        Listener.join();
}

TControlServer::THandler TControlServer::Guarded(THandler Handler) const
{
    return [Handler = std::move(Handler)](const httplib::Request& Request, httplib::Response& Response) {
        try {
            // EControlRequest is itself a std::exception, so it must be caught first, or each
            // refusal would become a 500.
            Handler(Request, Response);
        } catch (const EControlRequest& refused) {
            ReplyError(Response, refused.Status, refused.what());
        } catch (const std::exception& failure) {
            ReplyError(Response, 500, failure.what());
        }
    };
}

void TControlServer::Route(const char* Method, const std::string& Pattern)
{
    // The pattern is compiled here with the same prefix that httplib gets, so both match the same
    // paths.
    Routes.emplace_back(std::regex(Prefix + Pattern), Method);
}

std::string TControlServer::MethodsOf(const std::string& Path) const
{
    std::string methods;
    for (const auto& [pattern, method] : Routes)
        if (std::regex_match(Path, pattern))
            methods += (methods.empty() ? "" : ", ") + method;
    return methods;
}

void TControlServer::Get(const std::string& Pattern, THandler Handler)
{
    Route("GET", Pattern);
    Http.Get(Prefix + Pattern, Guarded(std::move(Handler)));
}

void TControlServer::Put(const std::string& Pattern, THandler Handler)
{
    Route("PUT", Pattern);
    Http.Put(Prefix + Pattern, Guarded(std::move(Handler)));
}

void TControlServer::Post(const std::string& Pattern, THandler Handler)
{
    Route("POST", Pattern);
    Http.Post(Prefix + Pattern, Guarded(std::move(Handler)));
}

void TControlServer::Listen()
{
    // Port 0 is bound right here and returns the port picked; a fixed port is bound in the next
    // condition. Both happen on the caller's thread, so a failure can be thrown to the caller
    // before the listener starts.
    const int port = Endpoint.Port == 0 ? Http.bind_to_any_port(Endpoint.Host) : Endpoint.Port;
    if (port <= 0 || (Endpoint.Port != 0 && !Http.bind_to_port(Endpoint.Host, Endpoint.Port)))
        throw std::runtime_error(Format(
            Tr("the control API cannot listen on %s:%d"), Endpoint.Host.c_str(), static_cast<int>(Endpoint.Port)));
    // Set before the thread starts, so that handlers can read the port without a race.
    BoundPort = static_cast<uint16_t>(port);
    Listener = std::thread([this] { Http.listen_after_bind(); });
}

std::string TControlServer::Url() const
{
    const bool v6 = Endpoint.Host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + Endpoint.Host + "]" : Endpoint.Host) + ":" + std::to_string(BoundPort) + Prefix;
}

void ReplyJson(httplib::Response& Response, const nlohmann::json& Value, int Status)
{
    Response.status = Status;
    // dump throws for strings that are not valid UTF-8; inside a handler, Guarded catches that and
    // answers 500.
    Response.set_content(Value.dump(), "application/json");
}

nlohmann::json JsonBody(const httplib::Request& Request)
{
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw. An
    // empty body counts as one too.
    nlohmann::json body = nlohmann::json::parse(Request.body, nullptr, false);
    if (body.is_discarded())
        throw EControlRequest(400, "The request body is not valid JSON.");
    if (!body.is_object())
        throw EControlRequest(400, "The request body must be a JSON object.");
    return body;
}

int64_t QueryNumber(const httplib::Request& Request, const char* Name, int64_t Default, int64_t Min, int64_t Max)
{
    // Default is returned without a range check, so it may lie outside Min to Max, for instance to
    // mark an absent parameter.
    if (!Request.has_param(Name))
        return Default;
    const std::string text = Request.get_param_value(Name);
    int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by the end test;
    // empty text and numbers beyond int64_t set error. A leading "+" or space is refused as well.
    if (error != std::errc {} || end != text.data() + text.size() || value < Min || value > Max)
        throw EControlRequest(400,
            "The parameter " + std::string(Name) + " must be a whole number from " + std::to_string(Min) + " to "
                + std::to_string(Max) + ".");
    return value;
}
