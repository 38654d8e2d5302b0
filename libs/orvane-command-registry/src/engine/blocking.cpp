#include "orvane_cmd/engine/blocking.h"

#include <openssl/crypto.h>
#include <pthread.h>

namespace orvane_cmd::engine {

void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void release_thread_state() {
  OPENSSL_thread_stop();
}

}  // namespace orvane_cmd::engine
