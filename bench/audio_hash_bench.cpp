// What the audio hash costs beside reading the same files' bytes: for each
// group of files (one group per format, named by the extension), every file
// read whole in the hash's own block size, and every file hashed
// (audio_hash), in turn, the one going first alternating, several rounds.
// Warm: the files in the page cache, each pass repeated for at least 0.2 s.
// Cold: the files' pages dropped from the page cache before each pass
// (posix_fadvise, these files only), one pass each. Prints the medians and
// their ratios per group; audio_hash.sh makes the files and runs it.
//   audio_hash_bench [--rounds R] FILE...

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/AudioHash.h"
#include "platform/file.h"

namespace {

using Clock = std::chrono::steady_clock;

// The block size audio_hash reads in.
constexpr std::size_t kBlock = 128 * 1024;
// A warm timing repeats its pass until it has taken at least this long.
constexpr double kMinSeconds = 0.2;

// What the passes computed goes here, so none of them can be left out.
volatile std::uint64_t g_sink = 0;

// Every byte of the file, read as the hash reads: opened, then pread in blocks.
std::int64_t read_whole(const std::string& path, std::uint8_t* block) {
  kestrune::ReadOnlyFile file;
  if (!file.open(path)) return -1;
  std::int64_t total = 0;
  for (std::int64_t at = 0; at < file.size();) {
    const std::size_t got = file.read_at_uncached(at, block, kBlock);
    if (got == 0) break;
    total += static_cast<std::int64_t>(got);
    at += static_cast<std::int64_t>(got);
  }
  return total;
}

// Drops the files' pages from the page cache (they are clean: nothing is lost).
void evict(const std::vector<std::string>& files) {
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per pass, the pass repeated for at least kMinSeconds.
template <class Pass>
double time_warm(Pass pass) {
  int passes = 0;
  const auto start = Clock::now();
  do {
    pass();
    ++passes;
  } while (seconds_since(start) < kMinSeconds);
  return seconds_since(start) / passes;
}

template <class Pass>
double time_cold(const std::vector<std::string>& files, Pass pass) {
  evict(files);
  const auto start = Clock::now();
  pass();
  return seconds_since(start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The lowest and highest ratio of the times taken in the same round.
std::string spread(const std::vector<double>& hash, const std::vector<double>& read) {
  double low = 1e9, high = 0;
  for (std::size_t i = 0; i < hash.size(); ++i) {
    low = std::min(low, hash[i] / read[i]);
    high = std::max(high, hash[i] / read[i]);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f-%.2f", low, high);
  return text;
}

std::string extension(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? "" : path.substr(dot + 1);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::map<std::string, std::vector<std::string>> groups;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      groups[extension(argv[i])].push_back(argv[i]);
    }
  }
  if (groups.empty()) {
    std::fprintf(stderr, "usage: audio_hash_bench [--rounds R] FILE...\n");
    return 2;
  }
  auto block = std::make_unique<std::uint8_t[]>(kBlock);
  std::printf(
      "| format | files | MB | audio MB | warm: read, ms | warm: hash, ms | warm ratio (rounds) "
      "| cold: read, ms | cold: hash, ms | cold ratio (rounds) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  int failures = 0;
  for (const auto& [format, files] : groups) {
    std::int64_t bytes = 0, audio = 0;
    for (const auto& f : files) {
      bytes += read_whole(f, block.get());  // also warms the cache
      const auto hash = kestrune::audio_hash(f);
      if (!hash) {
        std::fprintf(stderr, "no audio hash for %s\n", f.c_str());
        ++failures;
        continue;
      }
      audio += hash->bytes;
    }
    std::uint64_t sink = 0;
    const auto read_pass = [&] {
      for (const auto& f : files) sink += static_cast<std::uint64_t>(read_whole(f, block.get()));
    };
    const auto hash_pass = [&] {
      for (const auto& f : files) {
        if (const auto h = kestrune::audio_hash(f)) sink += h->low;
      }
    };
    std::vector<double> warm_read, warm_hash, cold_read, cold_hash;
    for (int r = 0; r < rounds; ++r) {
      const bool read_first = r % 2 == 0;
      for (int k = 0; k < 2; ++k) {
        if ((k == 0) == read_first) {
          cold_read.push_back(time_cold(files, read_pass));
        } else {
          cold_hash.push_back(time_cold(files, hash_pass));
        }
      }
      read_pass();  // warm again
      for (int k = 0; k < 2; ++k) {
        if ((k == 0) == read_first) {
          warm_read.push_back(time_warm(read_pass));
        } else {
          warm_hash.push_back(time_warm(hash_pass));
        }
      }
    }
    g_sink = sink;
    const double wr = median(warm_read) * 1000, wh = median(warm_hash) * 1000;
    const double cr = median(cold_read) * 1000, ch = median(cold_hash) * 1000;
    std::printf(
        "| %s | %zu | %.1f | %.1f | %.2f | %.2f | %.2fx (%s) | %.1f | %.1f | %.2fx (%s) |\n",
        format.c_str(), files.size(), static_cast<double>(bytes) / 1e6,
        static_cast<double>(audio) / 1e6, wr, wh, wh / wr, spread(warm_hash, warm_read).c_str(), cr,
        ch, ch / cr, spread(cold_hash, cold_read).c_str());
  }
  return failures > 0 ? 1 : 0;
}
