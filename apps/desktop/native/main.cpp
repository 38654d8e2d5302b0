/*
 * Turns two command-line flags into run options and returns the app's exit status; other arguments
 * are ignored.
 */
#include <cstring>

#include "app.h"

int main(int argc, char** argv) {
  orvane::desktop::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
    if (std::strcmp(argv[i], "--verbose") == 0) options.verbose = true;
  }
  return orvane::desktop::run(options);
}
