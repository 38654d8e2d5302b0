// The embedded console: serving the main bundle (lookup + Brotli
// decompression, as on every request) against a bare one-shot Brotli decode
// of the same entry into a new buffer of the right size, the floor of any serve
// path that decompresses; reading the uncompressed bytes from a file in the
// page cache is shown beside it for information.
//   content_bench [--details=FILE.csv] [Google Benchmark flags]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <brotli/decode.h>

#include "embed/content_table.h"
#include "embed/embedded.h"
#include "embed/serve.h"
#include "figure.h"
#include "gbench_medians.h"

extern const orvane::embed::ContentTable orvane_console_content;
extern const orvane::embed::ContentStats orvane_console_content_stats;

namespace fs = std::filesystem;
namespace embed = orvane::embed;

namespace {

struct File {
  std::string key;
  fs::path copy;  // the uncompressed bytes, in the page cache
  std::size_t size = 0;
};

// Filled once by prepare(). main hands out references and pointers into this vector, so nothing
// may be added after that.
std::vector<File> g_files;
fs::path g_dir;

std::vector<uint8_t> read_whole(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Zeroed so that a file that cannot be opened has size 0 and gives an empty vector.
  struct stat st {};
  ::fstat(fd, &st);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // One read may return less than was asked for, so it repeats until the buffer is full. At an
  // early end or an error the rest stays zero.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// The module script that the entry document loads: the main bundle.
std::string main_bundle_key() {
  auto index = embed::lookup(orvane_console_content, "/index.html");
  if (index) {
    const std::string html(index->begin(), index->end());
    // Matches only when type comes before src within the same tag, since [^>]* cannot pass its
    // end. From <script type="module" src="/a.js"> it captures /a.js, which must equal a key of
    // the table.
    static const std::regex script(R"(<script[^>]*type="module"[^>]*src="([^"]+)\")");
    std::smatch m;
    if (std::regex_search(html, m, script)) return m[1].str();
  }
  // Without a module script, the largest script stands in for it.
  const File* largest = nullptr;
  // Relies on prepare() having filled g_files. Of equally large scripts the first wins, and with
  // no script at all the entry document is used.
  for (const auto& f : g_files) {
    if (f.key.ends_with(".js") && (largest == nullptr || f.size > largest->size)) largest = &f;
  }
  return largest != nullptr ? largest->key : "/index.html";
}

void prepare() {
  // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
  // X's.
  char pattern[] = "/tmp/orvane-content-bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::exit(1);
  g_dir = pattern;
  for (std::size_t i = 0; i < orvane_console_content.entries.size(); ++i) {
    const auto& entry = orvane_console_content.entries[i];
    if (entry.data == nullptr) continue;  // an empty slot
    auto bytes = embed::lookup(orvane_console_content, entry.key);
    if (!bytes) continue;
    // The copy is named after the entry's position, as in g_dir/12, because a key such as
    // /index.html has a slash in it.
    File f{std::string(entry.key), g_dir / std::to_string(i), bytes->size()};
    // The temporary stream is flushed and closed at the end of this statement, so the read below
    // finds the whole file.
    std::ofstream(f.copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    (void)read_whole(f.copy);  // into the page cache
    g_files.push_back(std::move(f));
  }
}

// Answers a reference into g_files. A key that is not there ends the program, as no figure could
// be given without it.
const File& file_of(const std::string& key) {
  for (const auto& f : g_files) {
    if (f.key == key) return f;
  }
  std::fprintf(stderr, "no file %s\n", key.c_str());
  std::exit(1);
}

// Per file, the better of a few timed runs of each; for the details table.
template <class F>
double best_ns(F&& work, int runs = 7) {
  // Starts above any real time. Interruptions can only lengthen a run, so the shortest is the
  // closest to the true cost.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

void write_details(const fs::path& csv) {
  std::ofstream out(csv);
  out << "key,bytes,serve_ns,read_ns,ratio\n";
  for (const auto& f : g_files) {
    const double serve =
        best_ns([&] { benchmark::DoNotOptimize(embed::serve(orvane_console_content, f.key)); });
    const double read = best_ns([&] { benchmark::DoNotOptimize(read_whole(f.copy)); });
    // The key is quoted so that a comma in it does not split the column. A ratio of 3 means
    // serving took three times as long as reading the copy.
    out << '"' << f.key << "\"," << f.size << ',' << serve << ',' << read << ',' << serve / read
        << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string details;
  std::vector<char*> rest;
  // Starts at 0 so that the program's name stays first in rest, where Google Benchmark expects it.
  // The details flag is taken out because the library does not know it; 10 is the length of
  // "--details=".
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--details=")) {
      details = arg.substr(10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  // Has to come first: the search for the main bundle and both file_of calls look through g_files.
  prepare();
  const std::string main_key = main_bundle_key();
  const File& main_file = file_of(main_key);
  const File& index_file = file_of("/index.html");
  const embed::Entry* main_entry = embed::find(orvane_console_content, main_key);
  if (main_entry == nullptr) return 1;

  // Files are passed by pointer, so a benchmark does not copy them. Bytes are counted at their
  // uncompressed size, which makes the rates of serving and reading comparable.
  auto serve_one = [](benchmark::State& state, const File* f) {
    for (auto _ : state) benchmark::DoNotOptimize(embed::serve(orvane_console_content, f->key));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->size));
  };
  auto read_one = [](benchmark::State& state, const File* f) {
    for (auto _ : state) benchmark::DoNotOptimize(read_whole(f->copy));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f->size));
  };
  // A fresh buffer of the right size each time, as a served body is one.
  auto decode_one = [](benchmark::State& state, const embed::Entry* e, std::size_t size) {
    for (auto _ : state) {
      auto out = std::make_unique_for_overwrite<uint8_t[]>(size);
      // The decoder reads this as the room in the buffer and overwrites it with the bytes written,
      // so it is set anew in each round.
      std::size_t decoded = size;
      if (BrotliDecoderDecompress(e->size, e->data, &decoded, out.get()) !=
          BROTLI_DECODER_RESULT_SUCCESS)
        state.SkipWithError("the entry does not decode");
      benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  };
  // One iteration serves the whole table, so its time is that of all files together.
  auto serve_all = [](benchmark::State& state) {
    for (auto _ : state) {
      for (const auto& f : g_files)
        benchmark::DoNotOptimize(embed::serve(orvane_console_content, f.key));
    }
  };
  auto read_all = [](benchmark::State& state) {
    for (auto _ : state) {
      for (const auto& f : g_files) benchmark::DoNotOptimize(read_whole(f.copy));
    }
  };
  // These names are the keys by which the medians are looked up below; rename them in both places.
  benchmark::RegisterBenchmark("serve/main", serve_one, &main_file)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("read/main", read_one, &main_file)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("decode/main", decode_one, main_entry, main_file.size)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("serve/index", serve_one, &index_file)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("read/index", read_one, &index_file)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("serve/all", serve_all)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("read/all", read_all)->Unit(benchmark::kMillisecond);

  // The divisions below take the medians as nanoseconds, whatever unit a benchmark was registered
  // with: / 1e3 gives microseconds, / 1e9 seconds.
  auto medians = orvane_bench::run_medians(static_cast<int>(rest.size()), rest.data());
  std::size_t total = 0;
  for (const auto& f : g_files) total += f.size;
  // Millions of uncompressed bytes. With 5 MB and a median of 20 ms, the rate below is 5 / 0.02 =
  // 250 MB/s.
  const double mb = static_cast<double>(total) / 1e6;

  using orvane_bench::print_figure;
  const std::string main_name =
      "content: main bundle " + main_key + " (" + std::to_string(main_file.size / 1024) + " KiB)";
  // Of the figures here only this one carries a budget; the reads from the page cache are for
  // information.
  print_figure(main_name + " vs bare Brotli decode", medians["serve/main"] / 1e3,
               medians["decode/main"] / 1e3, "us", 1.2);
  print_figure(main_name + " vs page-cache read", medians["serve/main"] / 1e3,
               medians["read/main"] / 1e3, "us");
  print_figure("content: entry document /index.html", medians["serve/index"] / 1e3,
               medians["read/index"] / 1e3, "us");
  // A rate rather than a time, so the larger value is the better one and the direction is passed
  // along.
  print_figure("content: whole table, " + std::to_string(g_files.size()) + " files, " +
                   std::to_string(total / 1024) + " KiB",
               mb / (medians["serve/all"] / 1e9), mb / (medians["read/all"] / 1e9), "MB/s",
               std::nullopt, orvane_bench::Better::Higher);
  std::fprintf(stderr, "content: %zu files, %zu bytes raw, %zu compressed\n",
               orvane_console_content_stats.files, orvane_console_content_stats.raw_bytes,
               orvane_console_content_stats.compressed_bytes);
  // Times each file again and reads the copies, so it must run before the folder is removed.
  if (!details.empty()) write_details(details);
  std::error_code ec;
  // With the error code a failed removal does not throw, and the exit status stays 0.
  fs::remove_all(g_dir, ec);
  return 0;
}
