// orvane: the command-line tool beside the Orvane Quilora desktop app.

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"

namespace {

int fail(std::string message) {
  // Messages can carry a server's own text, so line breaks become spaces to keep the error on one
  // line.
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orvane_cli;
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty())
    return fail("usage: orvane COMMAND [arguments] [options] (see `orvane --help`)");
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    std::fputs(overall_help().c_str(), stdout);
    return 0;
  }
  if (words[0] == "--version") {
    print_line("orvane " ORVANE_VERSION);
    return 0;
  }

  // The longest command name that the words start with ("session write" before "session").
  const Command* command = nullptr;
  // Number of words the best match so far has taken; also where the command's own arguments begin.
  size_t used = 0;
  for (const Command& candidate : commands()) {
    std::vector<std::string> parts;
    std::string name(candidate.name);
    for (size_t start = 0, space; start <= name.size(); start = space + 1) {
      space = name.find(' ', start);
      // The last part ends at the end of the name; start then moves past it and the loop stops.
      if (space == std::string::npos) space = name.size();
      parts.push_back(name.substr(start, space - start));
    }
    // Requiring strictly more parts than the best match lets `session write` win over `session` in
    // whatever order the table lists them.
    if (parts.size() > words.size() || parts.size() <= used) continue;
    if (std::equal(parts.begin(), parts.end(), words.begin())) {
      command = &candidate;
      used = parts.size();
    }
  }
  if (command == nullptr) return fail("unknown command `" + words[0] + "` (see `orvane --help`)");

  std::vector<std::string> rest(words.begin() + static_cast<long>(used), words.end());
  // Looked for before parsing, so `api --help` works without METHOD and PATH. It also wins over an
  // option's value: `--target --help` shows the help. Words after `--` are left alone.
  for (const std::string& word : rest) {
    if (word == "--") break;
    if (word == "--help" || word == "-h") {
      std::fputs(command_help(*command).c_str(), stdout);
      return 0;
    }
  }
  auto args = parse_args(*command, rest);
  if (!args) return fail(args.error().message);
  if (Outcome outcome = command->run(*args)) return fail(outcome->message);
  // Standard output may be buffered, so a write error can surface only at this flush; it then
  // turns the exit status into 1.
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}
