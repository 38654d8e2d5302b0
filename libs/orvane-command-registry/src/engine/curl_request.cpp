/*
 * Performs blocking HTTP transfers with libcurl, using a new handle for each.
 * perform_keeping_status does the work and separates two kinds of failure: with no status received
 * it returns an error, otherwise it returns the response with the reason in incomplete. perform is
 * the stricter form that turns such a partial response into an error.
 */
#include "orvane_cmd/engine/curl_request.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orvane_cmd::engine {

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// May be called many times per answer. Returning anything but the offered size makes curl abort
// the transfer.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Global setup must come before the first handle, and call_once keeps concurrent first requests
// from running it twice.
void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<CurlResponse, std::string> perform(const CurlRequest& request) {
  auto response = perform_keeping_status(request);
  if (response && response->incomplete) return std::unexpected(std::move(*response->incomplete));
  return response;
}

std::expected<CurlResponse, std::string> perform_keeping_status(const CurlRequest& request) {
  init_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected("curl_easy_init failed");
  CURL* h = easy.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const std::string& header : request.headers) {
    // On failure the old list is untouched and still owned by headers. On success the result
    // contains the old nodes, so ownership is released before the reset, which would otherwise
    // free them.
    curl_slist* next = curl_slist_append(headers.get(), header.c_str());
    if (next == nullptr) return std::unexpected("out of memory");
    (void)headers.release();
    headers.reset(next);
  }

  CurlResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps curl from using signals for timeouts, which is needed when transfers run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  if (request.method == "HEAD") {
    // Setting HEAD only as a custom method would leave curl waiting for a body that does not come.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    // A GET with a body needs its name set here, because setting POSTFIELDS switches curl to POST.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // curl keeps this pointer without copying, so request must outlive the transfer. The explicit
    // size lets the body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.timeout) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  }

  CURLcode code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (code != CURLE_OK) {
    std::string error =
        error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    // Status 0 means no answer was received. If a 200 is cut off midway, the status and the
    // partial body are kept.
    if (response.status == 0) return std::unexpected(std::move(error));
    response.incomplete = std::move(error);
  }
  char* content_type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    // Copied because the string belongs to the handle and goes away with it.
    response.content_type = content_type;
  }
  return response;
}

}  // namespace orvane_cmd::engine
