/*
 * Releases OpenSSL's state for the calling thread and sets the text a PoolFull error carries.
 */
#include "orvane_cmd/engine/blocking.h"

#include <openssl/crypto.h>

namespace orvane_cmd::engine {

void release_thread_state() {
  OPENSSL_thread_stop();
}

PoolFull::PoolFull()
    : std::runtime_error("too many backend requests in progress; try again later") {}

}  // namespace orvane_cmd::engine
