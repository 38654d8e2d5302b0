// The codes area: its tables, its routes and its demo rows.
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"

namespace platform_dev {
namespace {

// Codes are listed newest batch first and in sequence order within a batch;
// codes_by_batch serves that order, the batch filter and the exports, and
// codes_by_status the statistics without touching the table.
constexpr std::string_view kTables = R"sql(
CREATE TABLE code_segments (
  enterprise_id TEXT NOT NULL,
  prefix TEXT NOT NULL,
  name TEXT,
  note TEXT,
  default_resolution_type TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  next_seq INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, prefix)
);
CREATE TABLE code_batches (
  id TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  segment_prefix TEXT NOT NULL,
  resolution_type TEXT,
  ref TEXT,
  label TEXT,
  note TEXT,
  count INTEGER NOT NULL,
  seq_start INTEGER NOT NULL,
  seq_end INTEGER NOT NULL,
  created_by TEXT,
  created_at INTEGER NOT NULL,
  FOREIGN KEY (enterprise_id, segment_prefix) REFERENCES code_segments (enterprise_id, prefix)
);
CREATE INDEX code_batches_by_enterprise ON code_batches (enterprise_id, created_at);
CREATE TABLE codes (
  id INTEGER PRIMARY KEY,
  token TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  batch_no INTEGER NOT NULL,
  segment_prefix TEXT NOT NULL,
  seq INTEGER NOT NULL,
  status TEXT NOT NULL,
  resolution_type TEXT,
  target_ref TEXT,
  target_url TEXT,
  created_at INTEGER NOT NULL,
  bound_at INTEGER,
  activated_at INTEGER,
  voided_at INTEGER,
  void_reason TEXT,
  voided_by TEXT,
  covert_hash TEXT,
  UNIQUE (enterprise_id, segment_prefix, seq)
);
CREATE INDEX codes_by_batch ON codes (enterprise_id, batch_no DESC, seq);
CREATE INDEX codes_by_status ON codes (batch_no, status, activated_at);
CREATE TABLE code_scans (
  id TEXT PRIMARY KEY,
  code_id INTEGER NOT NULL REFERENCES codes (id),
  ts INTEGER NOT NULL,
  channel TEXT,
  geo TEXT,
  device TEXT
);
CREATE INDEX code_scans_by_code ON code_scans (code_id, ts);
CREATE INDEX code_scans_by_time ON code_scans (ts);
CREATE TABLE code_issue_keys (
  enterprise_id TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, idem_key)
);
)sql";

// Pages deep into a large batch skip rows by offset: with the token in the
// index the skipping never touches the table.
constexpr std::string_view kCoveringList = R"sql(
DROP INDEX codes_by_batch;
CREATE INDEX codes_by_batch ON codes (enterprise_id, batch_no DESC, seq, token);
)sql";

void add_routes(Router& r) {
  codes::add_batch_routes(r);
  codes::add_code_routes(r);
}

}  // namespace

Area codes_area() {
  return {"codes", {{"codes-1", std::string(kTables)}, {"codes-2", std::string(kCoveringList)}}, add_routes, codes::seed_demo};
}

}  // namespace platform_dev
