// The session-file reader on arbitrary file content. Whatever the bytes, the
// reader answers a record or an Io error; a record it accepts must come back
// unchanged through the writer's own text, because other tools read what we
// write.
#include <cstdint>

#include "fuzz_support.h"
#include "orvane_session/session.h"
#include "orvane_session/store.h"
#include "orvane_session/watch.h"

namespace os = orvane_session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto file = orvane_fuzz::scratch_dir() / "orvane-session.json";
  orvane_fuzz::put_file(file, data, size);

  auto session = os::read_from(file);
  if (!session) {
    if (session.error().kind() != os::SessionError::Kind::Io) orvane_fuzz::fail("not an Io error");
    if (!session.error().display().starts_with("session io: ")) orvane_fuzz::fail("error text");
    return 0;
  }
  const auto text = os::serialize_session(*session);
  auto again = os::parse_session(text);
  if (!again) orvane_fuzz::fail("own output does not parse: " + again.error());
  if (*again != *session) orvane_fuzz::fail("record changed through its own text");
  if (os::user_key_of(*session).empty()) orvane_fuzz::fail("empty user key");
  if (os::session_change(std::optional(*session), std::optional(*again)))
    orvane_fuzz::fail("equal records reported as a change");
  return 0;
}
