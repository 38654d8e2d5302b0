/*
 * Checks two kinds of JSON request body for the inspection area and turns them into typed values
 * or an HTTP error. Neither check changes anything: the event's state is passed in and the caller
 * acts on the result. Each check stops at the first problem, so a body with several mistakes
 * reports one.
 */
#include <set>

#include "platform_dev/inspection.h"
#include "platform_dev/json_body.h"

namespace platform_dev::inspection {
namespace {

std::unexpected<HttpError> bad(std::string message) {
  return std::unexpected(HttpError{400, std::move(message)});
}

// The outer error means the field was unusable; an empty inner optional means it was not given,
// which the caller has to judge.
std::expected<std::optional<std::string>, HttpError> label(const json& body,
                                                           const std::string& key) {
  auto v = optional_trimmed(body, key);
  if (!v) return std::unexpected(v.error());
  // The limit counts bytes, so a Chinese character in UTF-8 uses three of them.
  if (*v && (*v)->size() > kMaxLabelBytes) return bad(key + " 过长");
  return v;
}

}  // namespace

std::expected<Disposal, HttpError> check_disposal(const json& body, const EventState& event) {
  auto action = required_text(body, "action");
  if (!action) return std::unexpected(action.error());
  // The list stays empty for confirm and escalate, and that is what later lets them through for an
  // event without a subject.
  Disposal out{*action, {}, {}};
  if (out.action == "blacklist") {
    out.list = "black";
  } else if (out.action == "whitelist") {
    out.list = "white";
  } else if (out.action != "confirm" && out.action != "escalate") {
    return bad("action 只能是 confirm、whitelist、blacklist 或 escalate");
  }
  auto reason = optional_trimmed(body, "reason");
  if (!reason) return std::unexpected(reason.error());
  if (*reason && (*reason)->size() > kMaxReasonBytes) return bad("处置原因过长");
  out.reason = *reason;
  if (out.action == "blacklist" && !out.reason) return bad("拉黑对象需填写处置原因");
  // The 409 checks come after the 400 checks, so a malformed body is reported as such even when
  // the event is already disposed.
  if (event.disposed) return std::unexpected(HttpError{409, "该风险事件已处置"});
  if (out.list && !event.has_subject)
    return std::unexpected(HttpError{409, "该风险事件没有可加入名单的对象"});
  return out;
}

std::expected<Authorization, HttpError> read_authorization(const json& body) {
  Authorization out;
  const bool has_batch = body.contains("batchId") && !body["batchId"].is_null();
  const bool has_tokens = body.contains("tokens") && !body["tokens"].is_null();
  // Equal flags mean both or neither were given; an explicit null counts as not given.
  if (has_batch == has_tokens) return bad("需提供 batchId 或 tokens 之一");
  if (has_batch) {
    auto id = required_text(body, "batchId");
    if (!id) return std::unexpected(id.error());
    out.batch_id = *id;
  } else {
    const auto& list = body["tokens"];
    if (!list.is_array()) return bad("字段 tokens 必须是列表");
    std::set<std::string> seen;
    for (const auto& t : list) {
      if (!t.is_string()) return bad("tokens 只能包含文本");
      auto token = trim(t.get<std::string>());
      // Blank and repeated tokens are skipped, not refused. The set only detects repeats, while
      // the vector keeps first-seen order: [" a", "a", "", "b"] gives a, b.
      if (token.empty() || !seen.insert(token).second) continue;
      out.tokens.push_back(std::move(token));
    }
    if (out.tokens.empty()) return bad("tokens 不能为空");
    // Counted after repeats are dropped, so a long list with many duplicates can still fit.
    if (out.tokens.size() > kMaxTokens)
      return bad("一次最多 " + std::to_string(kMaxTokens) + " 个 token");
  }
  auto channel = label(body, "authorizedChannel");
  if (!channel) return std::unexpected(channel.error());
  auto region = label(body, "authorizedRegion");
  if (!region) return std::unexpected(region.error());
  if (!*channel && !*region) return bad("授权渠道与授权区域至少填写一项");
  out.channel = *channel;
  out.region = *region;
  return out;
}

}  // namespace platform_dev::inspection
