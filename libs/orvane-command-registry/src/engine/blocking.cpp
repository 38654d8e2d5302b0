#include "orvane_cmd/engine/blocking.h"

#include <pthread.h>

namespace orvane_cmd::engine {

void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace orvane_cmd::engine
