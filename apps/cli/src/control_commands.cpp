// control, emit, status: requests to the running app's control server.

#include <chrono>
#include <limits>
#include <thread>

#include "cli.h"
#include "orvane_base/json.h"
#include "orvane_cmd/daemon/endpoint.h"
#include "orvane_cmd/engine/curl_request.h"
#include "orvane_session/ipc.h"
#include "orvane_session/session.h"

namespace orvane_cli {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
namespace daemon = orvane_cmd::daemon;

// Has to match the name the app publishes its endpoint under, or the lookup finds nothing.
constexpr const char* kDaemonName = "quilora";

// A reply that did arrive, whatever its HTTP status. Getting no reply at all is expressed by the
// std::expected around it.
struct ControlAnswer {
  std::uint16_t port = 0;
  long status = 0;
  std::string body;
  std::chrono::microseconds round_trip{0};
};

// The app rewrites the files in place at start; a read in that instant may see
// them empty, so a bad read is retried briefly before it counts.
std::expected<daemon::Endpoint, Failure> read_endpoint() {
  auto dir = daemon::endpoint_dir();
  // A failure to determine the directory is final; only the read below is retried.
  if (!dir) return std::unexpected(Failure{dir.error()});
  std::expected<daemon::Endpoint, std::string> endpoint = std::unexpected(std::string());
  // Five reads with 20 ms before each one after the first, so a missing endpoint costs about 80 ms
  // of waiting. The last error is the one reported.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    endpoint = daemon::read_endpoint_from(*dir, kDaemonName);
    if (endpoint) return *endpoint;
  }
  return std::unexpected(
      Failure{"no control endpoint of the desktop app (is it running?): " + endpoint.error()});
}

// Reads the endpoint anew for each request, so port and token come from the same read. The request
// is taken by value because the token is added to it.
std::expected<ControlAnswer, Failure> send_control(json request) {
  auto endpoint = read_endpoint();
  if (!endpoint) return std::unexpected(endpoint.error());
  request["token"] = endpoint->token;

  orvane_cmd::engine::CurlRequest post;
  post.method = "POST";
  post.url = "http://127.0.0.1:" + std::to_string(endpoint->port) + "/control";
  post.headers = {"Content-Type: application/json"};
  // Command-line words may hold bytes that are not UTF-8; the replace handler keeps dump from
  // throwing on them.
  post.body = request.dump(-1, ' ', false, json::error_handler_t::replace);
  // The clock starts after the endpoint lookup, so retries there do not count towards the round
  // trip.
  auto started = std::chrono::steady_clock::now();
  auto response = orvane_cmd::engine::perform(post);
  auto elapsed = std::chrono::steady_clock::now() - started;
  if (!response) {
    return std::unexpected(
        Failure{"the desktop app's control server on 127.0.0.1:" + std::to_string(endpoint->port) +
                " is not answering: " + response.error()});
  }
  return ControlAnswer{endpoint->port, response->status, std::move(response->body),
                       std::chrono::duration_cast<std::chrono::microseconds>(elapsed)};
}

// Prints the answer body whatever the status; only 200 counts as success.
Outcome print_answer(std::expected<ControlAnswer, Failure> answer) {
  if (!answer) return answer.error();
  print_line(answer->body);
  if (answer->status == 200) return std::nullopt;
  std::string why;
  auto body = orvane_base::parse_json(answer->body);
  // Indexing by key throws on anything but an object or null, hence the is_object test first. A
  // missing "error" reads as null and fails is_string. A 400 with {"error":"refused"} ends as "the
  // app answered 400: refused".
  if (body && body->is_object() && (*body)["error"].is_string()) {
    why = ": " + (*body)["error"].get<std::string>();
  }
  return Failure{"the app answered " + std::to_string(answer->status) + why};
}

std::optional<Failure> add_json(json& request, const char* key, const char* what,
                                const std::optional<std::string>& text) {
  // An option that was not given leaves its key out of the request instead of sending null; this
  // counts as success.
  if (!text) return std::nullopt;
  auto parsed = parse_json_argument(what, *text);
  if (!parsed) return parsed.error();
  request[key] = std::move(*parsed);
  return std::nullopt;
}

}  // namespace

Outcome run_control(const Args& args) {
  json request = {{"kind", *args.positional(0)}};
  // The option name without its dashes is also the request key: `--path /x` becomes "path":"/x".
  // These stay plain strings, whereas args and body are parsed as JSON.
  for (const char* option : {"target", "method", "path"}) {
    if (auto value = args.value(std::string("--") + option)) request[option] = *value;
  }
  // Both JSON options are parsed before the endpoint is looked up, so malformed JSON is reported
  // even when the app is not running.
  if (auto failed = add_json(request, "args", "--args", args.value("--args"))) return failed;
  if (auto failed = add_json(request, "body", "--body", args.value("--body"))) return failed;
  return print_answer(send_control(std::move(request)));
}

Outcome run_emit(const Args& args) {
  json request = {{"kind", "emit"}, {"target", *args.positional(0)}};
  // Fills the same "args" key as `control emit --args`, but an error names PAYLOAD, the word the
  // user sees in the usage line.
  if (auto failed = add_json(request, "args", "PAYLOAD", args.positional(1))) return failed;
  return print_answer(send_control(std::move(request)));
}

// A missing session or an app that does not answer is part of the report, not a failure, so the
// outcome is success either way.
Outcome run_status(const Args&) {
  ordered_json session;
  auto view = orvane_session::read_session_credential();
  std::int64_t now = orvane_session::now_ms();
  session["present"] = view.has_value() && !view->logged_out;
  session["loggedOut"] = view.has_value() && view->logged_out;
  if (view && !view->logged_out) {
    std::int64_t left = 0;
    // Clamps instead of wrapping: an expiry at the lowest 64-bit value minus a positive now does
    // not fit, so left becomes that lowest value.
    if (__builtin_sub_overflow(view->expires_at, now, &left)) {
      left = view->expires_at < 0 ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    }
    // Strictly greater, so a session with exactly the margin left already counts as stale.
    session["fresh"] = left > orvane_session::kFreshnessMarginMs;
    session["expiresAt"] = view->expires_at;
    session["expiresInMs"] = left;
    session["userKey"] = view->user_key;
    session["updatedBy"] = view->updated_by;
  } else {
    // Without a signed-in session the expiry and user keys are left out, but "fresh" is still
    // present for scripts to read.
    session["fresh"] = false;
  }

  // A kind outside the app's whitelist: authenticated, answered, and it changes nothing.
  ordered_json control;
  auto answer = send_control({{"kind", "ping"}});
  control["answering"] = answer.has_value();
  if (answer) {
    control["port"] = answer->port;
    // Only 401 means the token was refused. Another error status, as an unknown kind may get,
    // still counts as accepted.
    control["tokenAccepted"] = answer->status != 401;
    // Divides as a double to keep fractions: 1500 microseconds print as 1.5.
    control["roundTripMs"] = static_cast<double>(answer->round_trip.count()) / 1000.0;
  } else {
    control["error"] = answer.error().message;
  }
  print_json(ordered_json{{"session", session}, {"controlServer", control}});
  return std::nullopt;
}

}  // namespace orvane_cli
