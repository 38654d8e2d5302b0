// A language model for development and tests: an OpenAI-compatible
// chat-completions endpoint whose answers are scripted, so the assistant's
// agent gateway runs whole conversations here without any outside model.
//
// What it answers, by the last user message:
//   contains "#error"  a 400 with an error body (the model "fails")
//   contains "#tool"   one call of a tool the request offers (the first of a
//                      short list of harmless ones, else the first offered),
//                      and after the tool's result a short closing text
//   contains "#slow"   the greeting three times, a chunk every 250 ms (to stop it)
//   anything else      a fixed greeting that quotes the message
// Streamed requests get server-sent chunks a few characters at a time.
#include <chrono>
#include <thread>

#include "platform_dev/areas.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

constexpr std::string_view kModelId = "orvane-scripted";
constexpr std::string_view kGreeting = "您好，我是本地脚本模型（platform-dev）。";
constexpr std::size_t kQuoteChars = 60;
// Tools the gateway offers that only read, with their arguments; the
// scripted call prefers them in this order.
constexpr std::pair<std::string_view, std::string_view> kHarmlessTools[] = {
    {"ls", R"({"path":"."})"}, {"session_status", "{}"}, {"sessions_list", "{}"}};

std::string content_text(const json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string out;
  if (content.is_array())
    for (const auto& part : content)
      if (part.is_object() && part.value("type", "") == "text" && part.contains("text") &&
          part["text"].is_string())
        out += part["text"].get<std::string>();
  return out;
}

// Cuts UTF-8 text to at most `n` code points.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

// Splits UTF-8 text into pieces of `n` code points.
std::vector<std::string> pieces(std::string_view text, std::size_t n) {
  std::vector<std::string> out;
  while (!text.empty()) {
    auto piece = first_chars(text, n);
    text.remove_prefix(piece.size());
    out.push_back(std::move(piece));
  }
  return out;
}

struct Turn {
  std::string user;         // what the person wrote last
  bool after_tool = false;  // a tool's result came after it
};

constexpr std::string_view kInternalContext = "<<<BEGIN_OPENCLAW_INTERNAL_CONTEXT>>>";

// The gateway wraps what the person wrote: a paragraph with the time and a
// fenced JSON block before it, a "Runtime:" paragraph after it.
std::string written_text(std::string_view wrapped) {
  std::string out;
  std::size_t at = 0;
  while (at <= wrapped.size()) {
    auto end = wrapped.find("\n\n", at);
    if (end == std::string_view::npos) end = wrapped.size();
    const auto para = wrapped.substr(at, end - at);
    at = end + 2;
    if (para.find("```") != std::string_view::npos || para.starts_with("Runtime:")) continue;
    if (!out.empty()) out += "\n";
    out += para;
  }
  return trim(out);
}

Turn read_turn(const json& messages) {
  Turn turn;
  if (!messages.is_array()) return turn;
  for (const auto& m : messages) {
    if (!m.is_object()) continue;
    const auto role = m.value("role", "");
    if (role == "user") {
      const auto text = content_text(m.value("content", json()));
      if (text.starts_with(kInternalContext)) continue;
      turn.user = written_text(text);
      turn.after_tool = false;
    } else if (role == "tool") {
      turn.after_tool = true;
    }
  }
  return turn;
}

struct ToolCall {
  std::string name;
  std::string arguments;
};

std::optional<ToolCall> pick_tool(const json& tools) {
  if (!tools.is_array() || tools.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& t : tools) {
    const auto& fn = t.contains("function") ? t["function"] : t;
    if (fn.is_object() && fn.contains("name") && fn["name"].is_string())
      names.push_back(fn["name"].get<std::string>());
  }
  for (auto [name, arguments] : kHarmlessTools)
    if (std::ranges::find(names, name) != names.end())
      return ToolCall{std::string(name), std::string(arguments)};
  if (names.empty()) return std::nullopt;
  return ToolCall{names.front(), "{}"};
}

struct Answer {
  std::string text;
  std::optional<ToolCall> tool;
};

Answer script(const Turn& turn, const json& tools) {
  if (turn.after_tool) return {"工具已返回结果，以上是查询到的信息。", std::nullopt};
  if (turn.user.find("#tool") != std::string::npos) {
    if (auto tool = pick_tool(tools)) return {"", tool};
  }
  auto text = std::string(kGreeting) + "您说的是：「" + first_chars(turn.user, kQuoteChars) + "」";
  if (turn.user.find("#slow") != std::string::npos) text = text + text + text;
  return {std::move(text), std::nullopt};
}

json chunk(const std::string& id, std::int64_t created, const json& delta,
           const json& finish = nullptr) {
  return {{"id", id},
          {"object", "chat.completion.chunk"},
          {"created", created},
          {"model", kModelId},
          {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
}

json usage(const Turn& turn, const Answer& a) {
  const auto in = static_cast<std::int64_t>(turn.user.size() / 3 + 1);
  const auto out = static_cast<std::int64_t>(a.text.size() / 3 + 1);
  return {{"prompt_tokens", in}, {"completion_tokens", out}, {"total_tokens", in + out}};
}

// Sends the chunks one by one with a short pause, as a model would.
class ChunkStream final : public BodySource {
 public:
  ChunkStream(std::vector<std::string> events, std::chrono::milliseconds pause)
      : events_(std::move(events)), pause_(pause) {}

  std::expected<std::string, std::string> next() override {
    if (next_ >= events_.size()) return std::string();
    if (next_ > 0) std::this_thread::sleep_for(pause_);
    return "data: " + events_[next_++] + "\n\n";
  }

 private:
  std::vector<std::string> events_;
  std::chrono::milliseconds pause_;
  std::size_t next_ = 0;
};

Result completions(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto turn = read_turn(body->value("messages", json()));
  const auto tools = body->value("tools", json());
  if (turn.user.find("#error") != std::string::npos && !turn.after_tool) {
    // A refusal clients do not retry, so the failure shows at once.
    return Reply::of({{"error",
                       {{"message", "scripted model failure (#error)"},
                        {"type", "invalid_request_error"},
                        {"code", "scripted_failure"}}}},
                     400);
  }
  const auto answer = script(turn, tools);
  const auto id = "chatcmpl-" + std::to_string(now_ms());
  const auto created = now_ms() / 1000;
  const json call =
      answer.tool
          ? json{{"index", 0},
                 {"id", "call_" + std::to_string(now_ms())},
                 {"type", "function"},
                 {"function", {{"name", answer.tool->name}, {"arguments", answer.tool->arguments}}}}
          : json();
  const auto finish = answer.tool ? "tool_calls" : "stop";
  if (!body->value("stream", false)) {
    json message = {{"role", "assistant"}, {"content", answer.text}};
    if (answer.tool) {
      auto tc = call;
      tc.erase("index");
      message["tool_calls"] = json::array({tc});
      message["content"] = nullptr;
    }
    return Reply::of(
        {{"id", id},
         {"object", "chat.completion"},
         {"created", created},
         {"model", kModelId},
         {"choices",
          json::array({{{"index", 0}, {"message", message}, {"finish_reason", finish}}})},
         {"usage", usage(turn, answer)}});
  }
  std::vector<std::string> events;
  events.push_back(chunk(id, created, {{"role", "assistant"}, {"content", ""}}).dump());
  if (answer.tool) {
    events.push_back(chunk(id, created, {{"tool_calls", json::array({call})}}).dump());
  } else {
    for (auto& piece : pieces(answer.text, 4))
      events.push_back(chunk(id, created, {{"content", piece}}).dump());
  }
  auto last = chunk(id, created, json::object(), finish);
  last["usage"] = usage(turn, answer);
  events.push_back(last.dump());
  events.emplace_back("[DONE]");
  Reply reply;
  reply.content_type = "text/event-stream";
  reply.header("Cache-Control", "no-cache");
  const bool slow = turn.user.find("#slow") != std::string::npos && !turn.after_tool;
  reply.source =
      std::make_shared<ChunkStream>(std::move(events), std::chrono::milliseconds(slow ? 250 : 40));
  return reply;
}

Result models(Call&) {
  return Reply::of(
      {{"object", "list"},
       {"data",
        json::array({{{"id", kModelId}, {"object", "model"}, {"owned_by", "platform-dev"}}})}});
}

void add_routes(Router& r) {
  // The gateway calls these from the same machine with its own placeholder key.
  Route post{"POST", "/dev-model/v1/chat/completions", Access::Public, {}, false, completions};
  post.body_limit = 16 * 1024 * 1024;
  r.add(std::move(post));
  r.add({"GET", "/dev-model/v1/models", Access::Public, {}, false, models});
}

}  // namespace

Area dev_model_area() {
  return {"dev-model", {}, add_routes, nullptr};
}

}  // namespace platform_dev
