/*
 * Holds the command table, turns the words after a command name into Args, and builds the help
 * texts and printing helpers the handlers share. The table drives the rest: parse_args checks
 * words against a Command's options and positional bounds, and the help functions print from the
 * same entries. A handler then reads the result through value, flag and positional. Option names
 * travel as plain strings, so a name in the table and the one its handler asks for must match
 * exactly, dashes included. Bad arguments and bad JSON come back as Failure values and are not
 * printed here.
 */
#include <algorithm>
#include <cstdio>

#include "cli.h"
#include "orvane_base/json.h"

namespace orvane_cli {

// An absent option gives nullopt, while `--target=` gives an empty string, so callers can tell the
// two apart.
std::optional<std::string> Args::value(const std::string& option) const {
  auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool Args::flag(const std::string& option) const {
  return std::ranges::find(flags, option) != flags.end();
}

// A handler may dereference the result unchecked only for indexes below its command's
// required_positionals, because parse_args has refused shorter lists. Optional ones, such as BODY
// at index 2 of `api`, must be tested.
std::optional<std::string> Args::positional(size_t index) const {
  if (index >= positionals.size()) return std::nullopt;
  return positionals[index];
}

namespace {

const Option kApiBase{"--api-base", "URL",
                      "backend API base (default " ORVANE_API_BASE "; \"/api/v1\" is appended)"};

std::string see_help(const Command& command) {
  return " (see `orvane " + std::string(command.name) + " --help`)";
}

}  // namespace

// Built on the first call and kept until exit, so main can hold a pointer to an entry. The counts
// must agree with what the run function dereferences: run_api reads positionals 0 and 1 unchecked,
// which its minimum of 2 covers.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"session",
       "",
       0,
       0,
       "show the shared session (tokens shortened)",
       "Prints the session view as JSON, or null when there is none.",
       {{"--show-tokens", "", "print the tokens in full"}},
       run_session},
      {"session write",
       "",
       0,
       0,
       "write the shared session from a JSON object on standard input",
       "Keys: accessToken, refreshToken, expiresAt (ms since the epoch), and optionally idToken,\n"
       "orgId, userKey, scopes (default []), updatedBy (default \"cli\") and expectedSession\n"
       "(the session you expect to replace). Prints the session view afterwards.",
       {{"--show-tokens", "", "print the tokens in full"}},
       run_session_write},
      {"logout",
       "",
       0,
       0,
       "sign out: revoke the refresh token, clear the shared session, record the sign-out",
       "The backend is asked first to revoke the session's refresh token; when it cannot\n"
       "be reached the sign-out still happens here and the failure is reported.",
       {kApiBase},
       run_logout},
      {"token",
       "",
       0,
       0,
       "print a valid access token, renewing the session when it is stale",
       "",
       {kApiBase},
       run_token},
      {"api",
       "METHOD PATH [BODY]",
       2,
       3,
       "call the backend with the shared session's token and print the answer",
       "PATH is below the API base (\"codes?page=1\"); BODY is JSON.",
       {kApiBase},
       run_api},
      {"control",
       "KIND",
       1,
       1,
       "send one control request to the running app and print the answer",
       "Exits 0 only when the app answered 200; the answer is printed whatever its status.",
       {{"--target", "T", "the request's target"},
        {"--args", "JSON", "the request's arguments"},
        {"--method", "M", "HTTP method, for kind \"api\""},
        {"--path", "P", "backend path, for kind \"api\""},
        {"--body", "JSON", "request body, for kind \"api\""}},
       run_control},
      {"emit",
       "EVENT [PAYLOAD]",
       1,
       2,
       "send an event to the running app's page",
       "Shorthand for `orvane control emit --target EVENT --args PAYLOAD`; PAYLOAD is JSON.",
       {},
       run_emit},
      {"status",
       "",
       0,
       0,
       "is there a session, is it fresh, is the app's control server answering",
       "",
       {},
       run_status},
  };
  return all;
}

std::expected<Args, Failure> parse_args(const Command& command,
                                        const std::vector<std::string>& argv) {
  Args args;
  bool options_done = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    // Only words starting with two dashes can be options, so a payload such as -5 is positional
    // without a `--` before it.
    if (options_done || !word.starts_with("--") || word == "-") {
      args.positionals.push_back(word);
      continue;
    }
    // The first `--` is dropped; a second one is kept as a positional, since options_done is
    // tested before this.
    if (word == "--") {
      options_done = true;
      continue;
    }
    // Without an '=' find returns npos and substr keeps the whole word, so name equals word
    // exactly when no value is attached. Only the first '=' splits: `--path=/x?a=1` gives `--path`
    // and `/x?a=1`.
    std::string name = word.substr(0, word.find('='));
    auto option = std::ranges::find(command.options, name, &Option::name);
    if (option == command.options.end()) {
      return std::unexpected(Failure{"unknown option " + name + " for `orvane " +
                                     std::string(command.name) + "`" + see_help(command)});
    }
    if (option->value_name.empty()) {
      if (name != word)
        return std::unexpected(Failure{name + " takes no value" + see_help(command)});
      args.flags.push_back(name);
    } else if (name != word) {
      // Skips the name and its '='. When an option is repeated, the last value replaces the
      // earlier one.
      args.values[name] = word.substr(name.size() + 1);
    } else if (i + 1 < argv.size()) {
      // Takes the next word whatever it looks like, so `--target --args` sets --target to
      // `--args`. The increment keeps the loop from reading that word again.
      args.values[name] = argv[++i];
    } else {
      return std::unexpected(Failure{name + " needs a value (" + std::string(option->value_name) +
                                     ")" + see_help(command)});
    }
  }
  // Counted only after the loop, because options may stand between positionals.
  if (args.positionals.size() < command.required_positionals) {
    return std::unexpected(Failure{"`orvane " + std::string(command.name) + "` needs " +
                                   std::string(command.arguments) + see_help(command)});
  }
  // The message quotes the first surplus word: `emit a 1 2` has a maximum of 2, so positionals[2],
  // the word `2`, is named.
  if (args.positionals.size() > command.max_positionals) {
    return std::unexpected(Failure{"too many arguments for `orvane " + std::string(command.name) +
                                   "`: " + args.positionals[command.max_positionals] +
                                   see_help(command)});
  }
  return args;
}

std::string command_help(const Command& command) {
  std::string text = "usage: orvane " + std::string(command.name);
  if (!command.options.empty()) text += " [options]";
  if (!command.arguments.empty()) text += " " + std::string(command.arguments);
  text += "\n\n" + std::string(command.summary) + "\n";
  if (!command.details.empty()) text += "\n" + std::string(command.details) + "\n";
  text += "\noptions:\n";
  for (const Option& option : command.options) {
    std::string left = "  " + std::string(option.name);
    if (!option.value_name.empty()) left += " " + std::string(option.value_name);
    // Pads to column 22, or to two spaces past a longer entry, so text never touches the help. `
    // --show-tokens` is 15 characters and grows to 22.
    left.resize(std::max<size_t>(left.size() + 2, 22), ' ');
    text += left + std::string(option.help) + "\n";
  }
  // Written by hand to the same 22 columns, because --help is in no command's option list; main
  // answers it before parse_args runs.
  text += "  --help              show this help\n";
  return text;
}

std::string overall_help() {
  std::string text =
      "usage: orvane COMMAND [arguments] [options]\n\n"
      "The Orvane Quilora command-line tool: the shared desktop session and the running app.\n\n"
      "commands:\n";
  for (const Command& command : commands()) {
    std::string left = "  " + std::string(command.name);
    left.resize(std::max<size_t>(left.size() + 2, 18), ' ');
    text += left + std::string(command.summary) + "\n";
  }
  text +=
      "\n`orvane COMMAND --help` tells more. The session lives in ~/.orvane/runtime, or in\n"
      "$ORVANE_SESSION_RUNTIME_DIR when that is set. Failures print one line on standard\n"
      "error and exit with status 1.\n\n"
      "token, api and logout use the backend at " ORVANE_API_BASE
      "\n(the one this build was made for) unless --api-base names another.\n";
  return text;
}

std::expected<nlohmann::json, Failure> parse_json_argument(const std::string& what,
                                                           const std::string& text) {
  auto parsed = orvane_base::parse_json(text);
  if (!parsed) {
    return std::unexpected(
        Failure{what + " is not valid JSON: " +
                std::string(orvane_base::json_error_cause(parsed.error().message))});
  }
  return std::move(*parsed);
}

void print_json(const nlohmann::ordered_json& value) {
  // The replace handler puts a replacement character where a string holds invalid UTF-8; the
  // default handler would throw instead.
  print_line(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Text that already ends in a newline gets no second one, while empty text still prints an empty
  // line.
  if (!text.ends_with('\n')) std::fputc('\n', stdout);
}

}  // namespace orvane_cli
