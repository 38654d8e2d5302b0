// session, session write, logout: the credential commands the app's page uses.

#include <iostream>
#include <iterator>

#include "cli.h"
#include "orvane_session/ipc.h"
#include "orvane_session/store.h"

namespace orvane_cli {

namespace {

using ordered_json = nlohmann::ordered_json;

// Enough of a token to tell two apart, not enough to use it.
std::string shorten(const std::string& token) {
  if (token.empty()) return token;
  if (token.size() <= 12) return "…";
  return token.substr(0, 6) + "…" + token.substr(token.size() - 4);
}

void print_view(const std::optional<orvane_session::SessionReadView>& view, bool show_tokens) {
  ordered_json out = orvane_session::to_json(view);
  if (!show_tokens && out.is_object()) {
    for (const char* key : {"accessToken", "refreshToken", "idToken"}) {
      if (out[key].is_string()) out[key] = shorten(out[key].get<std::string>());
    }
  }
  print_json(out);
}

}  // namespace

Outcome run_session(const Args& args) {
  print_view(orvane_session::read_session_credential(), args.flag("--show-tokens"));
  return std::nullopt;
}

Outcome run_session_write(const Args& args) {
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto parsed = parse_json_argument("standard input", input);
  if (!parsed) return parsed.error();
  if (!parsed->is_object()) return Failure{"standard input must hold a JSON object"};
  nlohmann::json object = std::move(*parsed);
  if (!object.contains("scopes")) object["scopes"] = nlohmann::json::array();
  if (!object.contains("updatedBy")) object["updatedBy"] = "cli";

  auto decoded = orvane_session::write_args_from_json(object);
  if (!decoded) return Failure{decoded.error().message("session write")};
  if (auto written = orvane_session::write_session_credential(*decoded); !written) {
    return Failure{written.error()};
  }
  print_view(orvane_session::read_session_credential(), args.flag("--show-tokens"));
  return std::nullopt;
}

Outcome run_logout(const Args& args) {
  // Revoked first, so that a copy of the refresh token (the console keeps one
  // in its web storage) stops working; the local sign-out never waits on it.
  if (auto session = orvane_session::read(); session && !session->refresh_token.empty()) {
    if (auto revoked = revoke_refresh_token(api_base_of(args), session->refresh_token); !revoked) {
      std::cerr << "orvane: backend sign-out failed (signed out locally): " << revoked.error()
                << '\n';
    }
  }
  if (auto cleared = orvane_session::clear_session_credential(); !cleared) {
    return Failure{cleared.error()};
  }
  print_view(orvane_session::read_session_credential(), false);
  return std::nullopt;
}

}  // namespace orvane_cli
