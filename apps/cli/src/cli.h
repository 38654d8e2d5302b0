#pragma once
// The `orvane` command line: how arguments are read, and the commands.
//
// Every command prints its result (JSON, or a bare value) on standard output
// and exits 0; a failure is one line on standard error and exit status 1.
// Options may stand before or after the positional arguments; "--" ends them.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane_cli {

struct Args {
  std::vector<std::string> positionals;
  std::map<std::string, std::string> values;  // "--api-base" -> "http://…"
  std::vector<std::string> flags;             // "--show-tokens"

  [[nodiscard]] std::optional<std::string> value(const std::string& option) const;
  [[nodiscard]] bool flag(const std::string& option) const;
  [[nodiscard]] std::optional<std::string> positional(size_t index) const;
};

// A failure's text, printed as one line on standard error.
struct Failure {
  std::string message;
};

using Outcome = std::optional<Failure>;  // nothing: success

struct Option {
  std::string_view name;        // "--api-base"
  std::string_view value_name;  // "URL"; empty for a flag
  std::string_view help;
};

struct Command {
  std::string_view name;       // "session write"
  std::string_view arguments;  // "KIND", "EVENT [PAYLOAD]"
  size_t required_positionals;
  size_t max_positionals;
  std::string_view summary;
  std::string_view details;  // more lines for --help; may be empty
  std::vector<Option> options;
  Outcome (*run)(const Args&);
};

[[nodiscard]] const std::vector<Command>& commands();

// Parses the arguments after the command name. Errors name the command.
[[nodiscard]] std::expected<Args, Failure> parse_args(const Command& command,
                                                      const std::vector<std::string>& argv);

[[nodiscard]] std::string command_help(const Command& command);
[[nodiscard]] std::string overall_help();

// A JSON argument given on the command line; `what` names it in the error.
[[nodiscard]] std::expected<nlohmann::json, Failure> parse_json_argument(const std::string& what,
                                                                         const std::string& text);

// Pretty JSON (two-space indent, UTF-8 kept) and a newline on standard output.
void print_json(const nlohmann::ordered_json& value);
void print_line(std::string_view text);

// The backend the tool is built for, unless --api-base names another.
inline constexpr const char* kBuildApiBase = ORVANE_API_BASE;

// --api-base or the build's, normalised ("/api/v1" appended when missing).
[[nodiscard]] std::string api_base_of(const Args& args);

// Asks the backend to revoke a refresh token (POST <base>/auth/logout).
[[nodiscard]] std::expected<void, std::string> revoke_refresh_token(
    const std::string& base, const std::string& refresh_token);

// The commands.
Outcome run_session(const Args& args);
Outcome run_session_write(const Args& args);
Outcome run_logout(const Args& args);
Outcome run_token(const Args& args);
Outcome run_api(const Args& args);
Outcome run_control(const Args& args);
Outcome run_emit(const Args& args);
Outcome run_status(const Args& args);

}  // namespace orvane_cli
