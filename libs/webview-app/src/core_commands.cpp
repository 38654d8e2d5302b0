/*
 * Answers the framework's own "plugin:" commands: application identity, events, path arithmetic
 * and window queries. handle_core_command checks the name against the permissions in the
 * CoreEnvironment, finds the handler in one static table and runs it with the page's JSON
 * arguments. Handlers keep no state of their own; the window, the emitter, the listener counter
 * and the directory lookup come in through the environment. The table's names double as permission
 * names, so adding an entry also adds it to default_core_permissions.
 */
#include "webview_app/core_commands.h"

#include <filesystem>
#include <map>

#include "webview_app/bridge.h"

namespace webview_app {
namespace {

using nlohmann::json;
using Handler = std::function<Result<json>(const json& args, const CoreEnvironment& env)>;

// nlohmann::json turns a braced list into an object when each element is a pair that starts with a
// string; otherwise it becomes an array. Keep that shape when adding a field.
json position_json(PhysicalPosition p) {
  return {{"x", p.x}, {"y", p.y}};
}
json size_json(PhysicalSize s) {
  return {{"width", s.width}, {"height", s.height}};
}

template <class T>
Result<json> to_json_result(Result<T> r) {
  if (!r) return std::unexpected(r.error());
  return json(*r);
}

// Keeps two cases apart for the page: a failed query is an error, while a window on no known
// monitor is a successful null.
Result<json> optional_monitor(Result<std::optional<Monitor>> r) {
  if (!r) return std::unexpected(r.error());
  return *r ? monitor_to_json(**r) : json(nullptr);
}

Result<Window*> need_window(const CoreEnvironment& env) {
  if (env.window == nullptr) return std::unexpected(std::string("no window for this call"));
  return env.window;
}

// Wraps a window query so that the missing-window case is handled once.
template <class F>
Handler on_window(F query) {
  // The query is captured by value because the handler lives on in the static table after
  // on_window has returned.
  return [query](const json&, const CoreEnvironment& env) -> Result<json> {
    auto w = need_window(env);
    if (!w) return std::unexpected(w.error());
    return query(**w);
  };
}

// A missing, non-string or ill-formed name gives the same error, so the handlers for listen,
// unlisten and emit need no checks of their own.
Result<std::string> event_arg(const json& args) {
  auto it = args.find("event");
  if (it == args.end() || !it->is_string() ||
      !is_valid_event_name(it->get_ref<const std::string&>())) {
    return std::unexpected(std::string(
        "invalid event name: only letters, digits and \"-\", \"/\", \":\", \"_\" are allowed"));
  }
  return it->get<std::string>();
}

Result<std::string> path_arg(const json& args, const char* key = "path") {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) {
    return std::unexpected(std::string("invalid args `") + key + "`: expected a string");
  }
  return it->get<std::string>();
}

// One element that is not a string fails the whole call. An empty array passes and gives an empty
// vector, from which join makes "." and resolve the current directory.
Result<std::vector<std::string>> paths_arg(const json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) {
    return std::unexpected(std::string("invalid args `paths`: expected a sequence of strings"));
  }
  std::vector<std::string> out;
  for (const auto& p : *it) {
    if (!p.is_string()) {
      return std::unexpected(std::string("invalid args `paths`: expected a sequence of strings"));
    }
    out.push_back(p.get<std::string>());
  }
  return out;
}

// A path operation on one "path" argument.
template <class F>
Handler on_path(F op) {
  return [op](const json& args, const CoreEnvironment&) -> Result<json> {
    auto p = path_arg(args);
    if (!p) return std::unexpected(p.error());
    return op(std::filesystem::path(*p));
  };
}

std::string normalized(const std::filesystem::path& p) {
  // Works on the text alone: the file system is not asked, so symbolic links stay unresolved and
  // the path need not exist. "a/b/../c/" becomes "a/c/" here and "a/c" after the next line.
  auto out = p.lexically_normal().string();
  // The size test keeps the root: "/" must not shrink to an empty string, which would come out as
  // ".".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? std::string(".") : out;
}

const std::map<std::string, Handler, std::less<>>& handlers() {
  // Built on the first call and shared afterwards. std::less<> allows a lookup by string_view
  // without making a std::string.
  static const std::map<std::string, Handler, std::less<>> table = {
      {"plugin:app|name",
       [](const json&, const CoreEnvironment& e) -> Result<json> {
         return e.identity.product_name;
       }},
      {"plugin:app|version",
       [](const json&, const CoreEnvironment& e) -> Result<json> { return e.identity.version; }},
      {"plugin:app|identifier",
       [](const json&, const CoreEnvironment& e) -> Result<json> { return e.identity.identifier; }},
      {"plugin:app|framework_version",
       [](const json&, const CoreEnvironment&) -> Result<json> {
         return std::string(kFrameworkVersion);
       }},
      {"plugin:app|bundle_type",
       [](const json&, const CoreEnvironment&) -> Result<json> { return nullptr; }},
      {"plugin:event|listen",
       [](const json& args, const CoreEnvironment& e) -> Result<json> {
         auto event = event_arg(args);
         if (!event) return std::unexpected(event.error());
         // Just a number is handed out. The handler stays in the page, where bridge_script files
         // it under this id and picks listeners by event name when an event arrives.
         return e.next_listener_id();
       }},
      {"plugin:event|unlisten",
       [](const json& args, const CoreEnvironment&) -> Result<json> {
         auto event = event_arg(args);
         if (!event) return std::unexpected(event.error());
         // Nothing has to be removed on this side, because listen stored nothing; the page deletes
         // its entry before it sends this call.
         return nullptr;
       }},
      {"plugin:event|emit",
       [](const json& args, const CoreEnvironment& e) -> Result<json> {
         auto event = event_arg(args);
         if (!event) return std::unexpected(event.error());
         auto payload = args.find("payload");
         // A call without a payload sends null, so page handlers see the field in either case.
         auto sent = e.emit(*event, payload == args.end() ? json(nullptr) : *payload);
         if (!sent) return std::unexpected(sent.error());
         return nullptr;
       }},
      {"plugin:path|basename",
       [](const json& args, const CoreEnvironment&) -> Result<json> {
         auto p = path_arg(args);
         if (!p) return std::unexpected(p.error());
         // Normalizing first drops a trailing slash, which would otherwise leave an empty file
         // name: "/a/b/" gives "b". The root itself still gives an empty name.
         std::string name = std::filesystem::path(normalized(*p)).filename().string();
         if (auto ext = args.find("ext"); ext != args.end() && ext->is_string()) {
           const auto& e = ext->get_ref<const std::string&>();
           // The suffix is compared as plain text, dot included: "notes.txt" with ".txt" gives
           // "notes", with "txt" it gives "notes.". The strict size test keeps a name that equals
           // the suffix, so ".txt" stays ".txt".
           if (!e.empty() && name.size() > e.size() && name.ends_with(e))
             name.resize(name.size() - e.size());
         }
         return name;
       }},
      {"plugin:path|dirname", on_path([](const std::filesystem::path& p) -> Result<json> {
         // "/a/b/" gives "/a" and "/" stays "/". A bare name such as "a" has an empty parent,
         // which is reported as ".".
         auto parent = std::filesystem::path(normalized(p)).parent_path().string();
         return parent.empty() ? std::string(".") : parent;
       })},
      {"plugin:path|extname", on_path([](const std::filesystem::path& p) -> Result<json> {
         // Takes the path as given, not normalized, so "a/b.txt/" has an empty file name and ends
         // in the error. "x.tar.gz" gives "gz"; a dot file such as ".profile" counts as having no
         // extension.
         auto ext = p.filename().extension().string();
         if (ext.empty()) return std::unexpected(std::string("the path has no extension"));
         return ext.substr(1);
       })},
      {"plugin:path|is_absolute",
       on_path([](const std::filesystem::path& p) -> Result<json> { return p.is_absolute(); })},
      {"plugin:path|normalize",
       on_path([](const std::filesystem::path& p) -> Result<json> { return normalized(p); })},
      {"plugin:path|join",
       [](const json& args, const CoreEnvironment&) -> Result<json> {
         auto parts = paths_arg(args);
         if (!parts) return std::unexpected(parts.error());
         // Parts are glued with separators, absolute ones included; resolve starts over instead.
         std::string out;
         // Skipping empty parts avoids stray separators. ["a", "", "/b"] is glued to "a//b", which
         // normalized turns into "a/b"; if nothing is left, the result is ".".
         for (const auto& part : *parts) {
           if (part.empty()) continue;
           if (!out.empty()) out += '/';
           out += part;
         }
         return normalized(out);
       }},
      {"plugin:path|resolve",
       [](const json& args, const CoreEnvironment&) -> Result<json> {
         auto parts = paths_arg(args);
         if (!parts) return std::unexpected(parts.error());
         std::error_code ec;
         // If the current directory cannot be read, the error code overload returns an empty path
         // instead of throwing, and the result is then relative unless a part is absolute. From
         // "/w", ["a", "../b"] gives "/w/b".
         std::filesystem::path out = std::filesystem::current_path(ec);
         for (const auto& part : *parts) out /= part;  // an absolute part starts over
         return normalized(out);
       }},
      {"plugin:path|resolve_directory",
       [](const json& args, const CoreEnvironment& e) -> Result<json> {
         auto name = path_arg(args, "directory");
         if (!name) return std::unexpected(name.error());
         // The callback may be empty, as DispatchTarget leaves it by default; an environment
         // without one reports each name as unknown.
         auto dir = e.directory ? e.directory(*name) : std::nullopt;
         if (!dir) return std::unexpected("unknown directory `" + *name + "`");
         return *dir;
       }},
      {"plugin:window|is_maximized",
       on_window([](Window& w) { return to_json_result(w.is_maximized()); })},
      {"plugin:window|is_minimized",
       on_window([](Window& w) { return to_json_result(w.is_minimized()); })},
      {"plugin:window|is_fullscreen",
       on_window([](Window& w) { return to_json_result(w.is_fullscreen()); })},
      {"plugin:window|is_focused",
       on_window([](Window& w) { return to_json_result(w.is_focused()); })},
      {"plugin:window|is_decorated",
       on_window([](Window& w) { return to_json_result(w.is_decorated()); })},
      {"plugin:window|is_resizable",
       on_window([](Window& w) { return to_json_result(w.is_resizable()); })},
      {"plugin:window|is_visible",
       on_window([](Window& w) { return to_json_result(w.is_visible()); })},
      {"plugin:window|title", on_window([](Window& w) { return to_json_result(w.title()); })},
      {"plugin:window|scale_factor",
       on_window([](Window& w) { return to_json_result(w.scale_factor()); })},
      {"plugin:window|inner_size", on_window([](Window& w) -> Result<json> {
         auto s = w.inner_size();
         if (!s) return std::unexpected(s.error());
         return size_json(*s);
       })},
      {"plugin:window|outer_size", on_window([](Window& w) -> Result<json> {
         auto s = w.outer_size();
         if (!s) return std::unexpected(s.error());
         return size_json(*s);
       })},
      {"plugin:window|outer_position", on_window([](Window& w) -> Result<json> {
         auto p = w.outer_position();
         if (!p) return std::unexpected(p.error());
         return position_json(*p);
       })},
      {"plugin:window|current_monitor",
       on_window([](Window& w) { return optional_monitor(w.current_monitor()); })},
      {"plugin:window|primary_monitor",
       on_window([](Window& w) { return optional_monitor(w.primary_monitor()); })},
      {"plugin:window|available_monitors", on_window([](Window& w) -> Result<json> {
         auto all = w.available_monitors();
         if (!all) return std::unexpected(all.error());
         // Starting from an explicit array makes an empty monitor list come out as [], where a
         // default-constructed json would be null.
         json list = json::array();
         for (const auto& m : *all) list.push_back(monitor_to_json(m));
         return list;
       })},
      {"plugin:window|toggle_maximize", on_window([](Window& w) -> Result<json> {
         auto r = w.toggle_maximize();
         if (!r) return std::unexpected(r.error());
         return nullptr;
       })},
  };
  return table;
}

}  // namespace

const std::set<std::string>& default_core_permissions() {
  // Collected from the handler table once, so this set cannot drift from the commands that exist.
  static const std::set<std::string> set = [] {
    std::set<std::string> s;
    for (const auto& [name, _] : handlers()) s.insert(name);
    return s;
  }();
  return set;
}

bool is_core_command(std::string_view command) {
  // The prefix claims the whole namespace: dispatch_bridge_message never passes a "plugin:" name
  // on to the application's handler, even when the table has no such command.
  return command.starts_with("plugin:");
}

std::set<std::string> permissions_for(const std::vector<Capability>& capabilities,
                                      std::string_view window_label) {
  std::set<std::string> out;
  for (const auto& cap : capabilities) {
    for (const auto& w : cap.windows) {
      // Labels are compared exactly, with no patterns. Permissions of several matching
      // capabilities add up; a window that none of them lists gets the empty set, and its core
      // commands are refused.
      if (w == window_label) out.insert(cap.permissions.begin(), cap.permissions.end());
    }
  }
  return out;
}

std::optional<Result<json>> handle_core_command(std::string_view command, const json& args,
                                                const CoreEnvironment& env) {
  // The two layers of the return type mean different things: nullopt says the command is not a
  // core command, an error inside the Result says it was refused or failed.
  if (!is_core_command(command)) return std::nullopt;
  // Tested before the table lookup, so a name without a grant gets the same refusal whether or not
  // the command exists. "Not found" appears just for a name that is granted but has no handler.
  if (!env.permissions.contains(std::string(command))) {
    return Result<json>(std::unexpected(std::string(command) +
                                        " not allowed: no capability of this window grants it"));
  }
  auto it = handlers().find(command);
  if (it == handlers().end()) return Result<json>(std::unexpected(command_not_found(command)));
  return it->second(args, env);
}

json monitor_to_json(const Monitor& m) {
  return {
      {"name", m.name},
      {"position", position_json(m.bounds.position)},
      {"size", size_json(m.bounds.size)},
      {"workArea",
       {{"position", position_json(m.work_area.position)}, {"size", size_json(m.work_area.size)}}},
      {"scaleFactor", m.scale_factor}};
}

}  // namespace webview_app
