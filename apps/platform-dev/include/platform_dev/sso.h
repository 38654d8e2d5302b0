#pragma once
// Single sign-on of an enterprise: its identity-provider connections (OIDC or
// SAML 2.0, kept by the administration routes) and the OIDC authorisation
// code flow that the login page's hand-off starts. The client secret is kept
// sealed (secret_box.h) and never answered.
#include <optional>
#include <string>

#include "platform_dev/accounts.h"
#include "platform_dev/http.h"
#include "platform_dev/router.h"
#include "platform_dev/sqlite.h"

namespace platform_dev {
class App;
}

namespace platform_dev::sso {

struct Connection {
  std::string id;
  std::string enterprise_id;
  std::string name;
  std::string provider;  // "oidc" or "saml"
  bool enabled = false;
  bool enforce = false;
  json config;  // without the client secret
  std::optional<std::string> sealed_secret;
  std::int64_t updated_at = 0;
};

// The enterprise's first enabled OIDC connection, if any.
[[nodiscard]] Found<Connection> enabled_oidc(sql::Db& db, std::string_view enterprise_id);

struct Discovery {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
};
// Reads the provider's discovery document (the given address, else the
// issuer's well-known one) and checks that it names the same issuer.
[[nodiscard]] std::expected<Discovery, std::string> discover(const std::string& issuer,
                                                             const std::string& discovery_url);

// Starts the code flow for `c`'s login hand-off: a 302 to the provider.
[[nodiscard]] Result begin_sign_in(Call& c, const Connection& connection,
                                   const std::string& return_to);

// "<", ">", "&", quotes escaped, for text put into a page.
[[nodiscard]] std::string html_escape(std::string_view text);
// A small page with a title and a message, for the browser steps of the flow.
[[nodiscard]] Reply html_page(int status, std::string_view title, std::string_view body_html);

void add_admin_routes(Router& r);
void add_login_routes(Router& r);

}  // namespace platform_dev::sso
