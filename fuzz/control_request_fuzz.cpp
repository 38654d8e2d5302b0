// Whole HTTP requests from a local tool, sent over loopback to the control
// server as the app runs it: the HTTP parser, routing, body decoding, the
// token check and the app's control handler. Each input is one connection;
// every run of 64 "@" in it stands for the published control token, so that
// inputs can get past the token check. Requests of kind "api" are forwarded
// with desktop credentials to a loopback port that refuses connections. Whatever arrives, the server answers
// with well-formed responses of the statuses it is meant to use, JSON bodies
// parse, and it keeps serving.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "control_harness.h"
#include "fuzz_support.h"

namespace {

const std::string kTokenStandIn(64, '@');

orvane_harness::ControlServer& server() {
  static const orvane_harness::RefusingPort backend;
  static const std::unique_ptr<orvane_harness::ControlServer> s = [] {
    orvane_cmd::daemon::UserAuth auth{"fuzz-user-token", "http://127.0.0.1:" + std::to_string(backend.port()),
                                      std::nullopt};
    auto started = orvane_harness::ControlServer::start(orvane_fuzz::scratch_dir(), 2, std::move(auth));
    if (!started) orvane_fuzz::fail("control server did not start: " + started.error());
    return std::move(*started);
  }();
  return *s;
}

std::string with_token(std::string text) {
  for (auto at = text.find(kTokenStandIn); at != std::string::npos; at = text.find(kTokenStandIn, at + 64)) {
    text.replace(at, 64, server().token());
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<unsigned> kStatuses = {200, 400, 401, 404, 405, 413, 415, 422};
  auto client = orvane_harness::LoopbackClient::connect(server().port());
  if (!client) orvane_fuzz::fail("server stopped accepting: " + client.error());
  const std::string request = with_token(std::string(orvane_fuzz::as_text(data, size)));
  // The server may close early on bad input; what it answered still counts.
  (void)client->send(request);
  client->finish_sending();
  auto bytes = client->receive_all();
  if (!bytes) {
    if (bytes.error().find("Connection reset") != std::string::npos) return 0;
    orvane_fuzz::fail("no end of answer: " + bytes.error());
  }
  auto responses = orvane_harness::parse_responses(*bytes);
  if (!responses) orvane_fuzz::fail(responses.error());
  for (const auto& r : *responses) {
    if (!kStatuses.contains(r.status)) orvane_fuzz::fail("status " + std::to_string(r.status));
    if (r.content_type == "application/json") {
      auto body = nlohmann::json::parse(r.body, nullptr, false);
      if (body.is_discarded()) orvane_fuzz::fail("JSON answer does not parse: " + r.body);
      if (r.status != 200 && !(body.is_object() && body.size() == 1 && body.contains("error") &&
                               body["error"].is_string())) {
        orvane_fuzz::fail("error answer is not an error object: " + r.body);
      }
    }
  }
  return 0;
}
