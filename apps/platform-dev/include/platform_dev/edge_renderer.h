#pragma once
// The experience renderer for scanned codes: the console's renderer module,
// run by a small Node program (apps/edge-dev/server.mjs) that this class
// starts on first use and talks to over loopback HTTP. Published pages are
// so drawn by the same code as the builder's preview.
//
// The program ends when its standard input closes, which happens when this
// object goes or platform-dev dies in any way. A program that died is
// started again at the next render. Thread-safe.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform_dev {

struct Rendered {
  std::string html;
  std::vector<std::string> skipped;
};

class EdgeRenderer {
 public:
  // `script`: the program's path; empty leaves rendering off. `node`: the
  // Node executable (looked up on PATH when it has no slash).
  EdgeRenderer(std::string script, std::string node);
  ~EdgeRenderer();
  EdgeRenderer(const EdgeRenderer&) = delete;
  EdgeRenderer& operator=(const EdgeRenderer&) = delete;

  // The running program, opaque here.
  struct Child;

  [[nodiscard]] bool enabled() const { return !script_.empty(); }

  // The page for the tree in the context (both as the renderer reads them).
  // The error is a short text for the log.
  [[nodiscard]] std::expected<Rendered, std::string> render(const nlohmann::json& tree,
                                                            const nlohmann::json& context);

 private:
  // The running program's port, starting it when there is none.
  [[nodiscard]] std::expected<std::uint16_t, std::string> port();
  void forget(std::uint16_t port);

  std::string script_, node_;
  std::mutex mutex_;
  std::unique_ptr<Child> child_;
};

}  // namespace platform_dev
