/*
 * Turns the token on a request into a Principal, or into an HttpError that says why it was
 * refused. API keys go to their own authenticator; other tokens must pass the app's signer, and
 * the user and membership are then looked up under one read guard. Scopes, roles and the admin
 * flag come from those stored records, while the session id and expiry come from the token's
 * payload.
 */
#include "platform_dev/authn.h"

#include "platform_dev/accounts.h"
#include "platform_dev/api_keys.h"
#include "platform_dev/app.h"

namespace platform_dev {

std::expected<Principal, HttpError> authenticate(App& app, const Request& req,
                                                 bool token_in_query) {
  std::string token;
  if (auto h = req.header("authorization")) {
    // "Bearer " is seven characters, so a header must be longer to carry a token. Other spellings,
    // such as "BEARER x", leave the token empty.
    if (h->size() > 7 && (h->compare(0, 7, "Bearer ") == 0 || h->compare(0, 7, "bearer ") == 0))
      token = h->substr(7);
  }
  if (token.empty() && token_in_query) token = req.query_value("access_token").value_or("");
  if (token.empty()) return fail(401, "未登录或缺少访问令牌");
  if (api_keys::looks_like_key(token)) return api_keys::authenticate(app, req, token);
  auto payload = app.signer.verify(token, kAccessTokenType, now_ms() / 1000);
  if (!payload)
    return fail(401, payload.error() == "token expired" ? "访问令牌已过期" : "访问令牌无效");
  const auto sub = (*payload)["sub"].get<std::string>();
  // The header wins over the token's org_id; if neither is present the lookup gets an empty id.
  std::string enterprise_id = req.header("x-enterprise-id").value_or("");
  if (enterprise_id.empty()) enterprise_id = payload->value("org_id", "");

  auto guard = app.store().read();
  auto user = find_user(guard.db(), sub);
  if (!user) return storage_failure(user.error());
  // A validly signed token whose user no longer exists gets the same 401 as a bad token.
  if (!*user) return fail(401, "访问令牌无效");
  auto membership = find_membership(guard.db(), **user, enterprise_id);
  if (!membership) return storage_failure(membership.error());
  if (!*membership) return fail(403, "无权访问该企业");
  if (auto refused = membership_refused(**membership)) return std::unexpected(*refused);
  Principal p;
  p.user_id = (*user)->id;
  p.username = (*user)->username;
  p.enterprise_id = (*membership)->enterprise_id;
  p.company = (*membership)->company;
  p.scopes = std::move((*membership)->scopes);
  p.roles = std::move((*membership)->roles);
  p.platform_admin = (*user)->platform_admin;
  if (const auto sid = payload->find("sid"); sid != payload->end() && sid->is_string())
    p.session_id = sid->get<std::string>();
  p.token_expires_at = (*payload)["exp"].get<std::int64_t>();
  return p;
}

}  // namespace platform_dev
