// platform-dev: the local stand-in for the platform backend, with demo data.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/demo.h"
#include "platform_dev/files.h"
#include "platform_dev/server.h"
#include "platform_dev/webhooks.h"

namespace {

// Prints the reason and returns the exit code, so main can leave with "return fatal(...)" and
// still run the destructors of its locals.
int fatal(const std::string& message) {
  std::fprintf(stderr, "[platform-dev] %s\n", message.c_str());
  return 101;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace platform_dev;
  // Held until the server listens for them, so a stop request during start-up
  // still ends the process cleanly (the server unblocks them in run()).
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so blocking comes before anything
  // that might start one.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const auto config = parse_args(std::vector<std::string>(argv + 1, argv + argc));
  if (!config) {
    // A request for help arrives as an error holding the usage text. It goes to stdout with code
    // 0, while a real argument error goes to stderr with code 2.
    const bool help = config.error() == kUsage;
    std::fputs(config.error().c_str(), help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // Everything the server writes holds credentials or their hashes.
  ::umask(077);
  // The folder comes first because the signing secret, the secrets key and the database are all
  // looked up with it.
  if (auto r = files::ensure_private_dir(config->data_dir); !r) return fatal(r.error());
  auto secret = files::signing_secret(config->data_dir);
  if (!secret) return fatal(secret.error());
  auto secrets_key = files::secrets_key(config->data_dir, config->secrets_key_file);
  if (!secrets_key) return fatal(secrets_key.error());
  auto store = Store::open((std::filesystem::path(config->data_dir) / "platform.db").string());
  if (!store) return fatal("cannot open the store: " + store.error());

  // Migrations from all areas are gathered into one list, in the order areas() gives, and applied
  // before any data is read or written.
  std::vector<Migration> migrations;
  for (const auto& area : areas())
    migrations.insert(migrations.end(), area.migrations.begin(), area.migrations.end());
  if (auto r = (*store)->migrate(migrations); !r) return fatal("migration failed: " + r.error());

  App app(*config, std::move(*store), std::move(*secret));
  // This copy must come before the next line, which moves the key away.
  app.vault_key = *secrets_key;
  app.secrets = SecretBox(std::move(*secrets_key));
  auto demo_info = demo::prepare(app.store(), config->data_dir, config->demo_password);
  if (!demo_info) return fatal("demo data: " + demo_info.error());
  {
    // The inner scope releases the store guard once sealing is done, so it is not held while the
    // server runs.
    auto guard = app.store().lock();
    if (auto r = webhooks::seal_missing_secrets(guard.db(), app.vault_key); !r)
      return fatal("webhook secrets: " + r.error());
  }
  // Declared after app and before server, so on return the server is destroyed first, then the
  // sender, then the app whose store and key the sender was given.
  webhooks::Sender webhook_sender(app.store(), app.vault_key);
  app.webhook_sender = &webhook_sender;
  // An area may have no routes of its own; those are skipped.
  for (const auto& area : areas())
    if (area.add_routes) area.add_routes(app.router);
  add_unbuilt_areas(app.router);

  Server server(app);
  auto port = server.listen(config->host, config->port);
  if (!port) return fatal(port.error());
  const std::string host = config->host == "0.0.0.0" ? "127.0.0.1" : config->host;
  // Uses the port that listen() returned, not the configured one, so the links name the port
  // really in use.
  app.origin = "http://" + host + ":" + std::to_string(*port);

  std::printf(
      "platform-dev: local stand-in for the platform backend (demo data; not the real service)\n");
  std::printf("  data folder: %s%s\n", config->data_dir.c_str(),
              demo_info->created ? " (new)" : "");
  std::printf("  company: %s    accounts:", std::string(demo::kCompany).c_str());
  for (auto a : demo::kAccounts) std::printf(" %s", std::string(a).c_str());
  std::printf("\n");
  // A password given on the command line is not echoed; an empty one means there is none to show.
  if (demo_info->password_given)
    std::printf("  password: as given by --demo-password\n");
  else if (!demo_info->password.empty())
    std::printf("  password: %s\n", demo_info->password.c_str());
  else
    std::printf("  password: the one given by --demo-password when this folder was made\n");
  std::printf("  api base: %s/api/v1\n", app.origin.c_str());
  if (auto token = demo::scan_token(app.store()); !token.empty())
    std::printf("  demo scan: %s/q/%s\n", app.origin.c_str(), token.c_str());
  // Tests and scripts wait for this line; keep its form.
  std::printf("listening %s\n", app.origin.c_str());
  // Output to a pipe is buffered and run() does not return until the server stops, so without the
  // flush a waiting script would not see the line above.
  std::fflush(stdout);

  pthread_setname_np(pthread_self(), "platform-dev");
  server.run(4);
  // The app outlives the sender, so its pointer is cleared before the sender is destroyed.
  app.webhook_sender = nullptr;
  std::fprintf(stderr, "[platform-dev] stopped\n");
  return 0;
}
