#include "sorting/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrune {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kJournalExtension = ".jsonl";

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Paths are the file system's bytes. JSON holds only UTF-8, so a path that is
// not valid UTF-8 goes under "<key>_hex" instead, byte for byte.
void put_path(json& j, const char* key, const std::string& path) {
  if (is_valid_utf8(path)) {
    j[key] = path;
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : path) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0xF];
  }
  j[std::string(key) + "_hex"] = hex;
}

std::string get_path(const json& j, const char* key) {
  if (const auto it = j.find(key); it != j.end() && it->is_string()) return it->get<std::string>();
  const auto it = j.find(std::string(key) + "_hex");
  if (it == j.end() || !it->is_string()) return {};
  const std::string hex = it->get<std::string>();
  std::string out;
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  }
  return out;
}

// One journal line, built as text: a line is written before every transfer,
// so it must cost next to nothing. Strings that need escaping (and every
// non-ASCII text) go through the JSON library; paths that are not UTF-8 go
// under "<key>_hex", as put_path writes them.
class Line {
 public:
  Line() {
    text_.reserve(512);
    text_ = "{";
  }
  Line& number(const char* key, std::uint64_t value) { return raw(key, std::to_string(value)); }
  Line& signed_number(const char* key, std::int64_t value) {
    return raw(key, std::to_string(value));
  }
  Line& string(const char* key, std::string_view value) {
    key_(key);
    append_string(value);
    return *this;
  }
  Line& path(const char* key, const std::string& value) {
    if (plain(value) || is_valid_utf8(value)) return string(key, value);
    json j;
    put_path(j, key, value);
    return raw((std::string(key) + "_hex").c_str(), j.begin().value().dump());
  }
  Line& stamp(const char* key, const FileStamp& st) {
    key_(key);
    text_ += "{\"size\":" + std::to_string(st.size) + ",\"mtime\":" + std::to_string(st.mtime_sec) +
             ",\"mtime_ns\":" + std::to_string(st.mtime_nsec) +
             ",\"inode\":" + std::to_string(st.inode) + ",\"device\":" + std::to_string(st.device) +
             "}";
    return *this;
  }
  Line& paths(const char* key, const std::vector<std::string>& values) {
    key_(key);
    text_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) text_ += ',';
      if (plain(values[i]) || is_valid_utf8(values[i])) {
        append_string(values[i]);
      } else {
        json one;
        put_path(one, "path", values[i]);
        text_ += one.dump();
      }
    }
    text_ += ']';
    return *this;
  }
  Line& raw(const char* key, std::string_view json_text) {
    key_(key);
    text_ += json_text;
    return *this;
  }
  std::string finish() { return text_ + "}\n"; }

 private:
  // Printable ASCII without quote or backslash: written as it is.
  static bool plain(std::string_view v) {
    for (const char c : v) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
  }
  void append_string(std::string_view v) {
    if (plain(v)) {
      text_ += '"';
      text_ += v;
      text_ += '"';
    } else {
      text_ += json(std::string(v)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  void key_(const char* key) {
    if (text_.size() > 1) text_ += ',';
    text_ += '"';
    text_ += key;
    text_ += "\":";
  }
  std::string text_;
};

FileStamp stamp_from(const json& j) {
  FileStamp s;
  if (!j.is_object()) return s;
  s.known = true;
  s.size = j.value("size", std::uint64_t{0});
  s.mtime_sec = j.value("mtime", std::int64_t{0});
  s.mtime_nsec = j.value("mtime_ns", std::int64_t{0});
  s.inode = j.value("inode", std::uint64_t{0});
  s.device = j.value("device", std::uint64_t{0});
  return s;
}

std::optional<EntryKind> kind_from(const std::string& name) {
  for (EntryKind k : {EntryKind::Copy, EntryKind::Move, EntryKind::MoveLink, EntryKind::Relink,
                      EntryKind::Remove}) {
    if (name == kind_name(k)) return k;
  }
  return std::nullopt;
}

std::string utc_time_text(const std::chrono::system_clock::time_point t, const char* format) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

bool is_journal_name(const std::string& name) {
  return name.size() > std::strlen(kJournalExtension) && name[0] != '.' &&
         name.compare(name.size() - std::strlen(kJournalExtension), std::string::npos,
                      kJournalExtension) == 0;
}

// The journal names of a folder, oldest first (names begin with the UTC time).
std::vector<std::string> journal_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    if (is_journal_name(e->d_name)) names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Creates the folder and its missing parents; true when it is a folder then.
bool make_folders(const std::string& folder) {
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == kSeparator) {
      const std::string part = folder.substr(0, pos);
      if (!make_directory(part)) return false;
    }
  }
  return true;
}

json settings_json(const SettingsValues& s) {
  json j;
  j["FolderIndex"] = s.FolderIndex;
  j["SubFolderIndex"] = s.SubFolderIndex;
  j["FormatString"] = s.FormatString;
  j["CopyFiles"] = s.CopyFiles;
  j["ChangeFileName"] = s.ChangeFileName;
  j["FormatFileName"] = s.FormatFileName;
  return j;
}

std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
}

}  // namespace

std::string default_runs_folder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // XDG: a relative value is to be ignored.
  const std::string base = state && *state == '/' ? std::string(state)
                           : home && *home        ? std::string(home) + "/.local/state"
                                                  : std::string(".local/state");
  return base + "/kestrune/runs";
}

FileStamp FileStamp::of(const struct stat& st) {
  FileStamp s;
  s.known = true;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  return s;
}

bool FileStamp::same_file(const FileStamp& o) const {
  return known && o.known && inode == o.inode && device == o.device && same_contents_stamp(o);
}

bool FileStamp::same_contents_stamp(const FileStamp& o) const {
  return known && o.known && size == o.size && mtime_sec == o.mtime_sec &&
         mtime_nsec == o.mtime_nsec;
}

const char* kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::Copy:
      return "copy";
    case EntryKind::Move:
      return "move";
    case EntryKind::MoveLink:
      return "move_link";
    case EntryKind::Relink:
      return "relink";
    case EntryKind::Remove:
      return "remove";
  }
  return "copy";
}

Journal read_journal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw JournalError("cannot read the journal " + path + ": " + std::strerror(errno));
  Journal journal;
  journal.path = path;
  std::map<std::size_t, std::size_t> by_number;  // line number -> index in entries
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    // Zero bytes after the last line: room the run had reserved when it was killed.
    if (const auto end = line.find('\0'); end != std::string::npos) line.resize(end);
    if (line.empty()) continue;
    json j = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) {
      ++journal.unreadable_lines;
      continue;
    }
    if (!header) {
      if (!j.contains("mode")) break;
      header = true;
      journal.header.time = j.value("time", "");
      journal.header.mode = j.value("mode", "");
      journal.header.destination = get_path(j, "destination");
      journal.header.undoes = j.value("undoes", "");
      if (const auto s = j.find("settings"); s != j.end() && s->is_object()) {
        SettingsValues v;
        v.FolderIndex = s->value("FolderIndex", v.FolderIndex);
        v.SubFolderIndex = s->value("SubFolderIndex", v.SubFolderIndex);
        v.FormatString = s->value("FormatString", v.FormatString);
        v.CopyFiles = s->value("CopyFiles", v.CopyFiles);
        v.ChangeFileName = s->value("ChangeFileName", v.ChangeFileName);
        v.FormatFileName = s->value("FormatFileName", v.FormatFileName);
        journal.header.settings = v;
      }
      continue;
    }
    const std::size_t n = j.value("n", std::size_t{0});
    if (n == 0) {
      ++journal.unreadable_lines;
      continue;
    }
    if (j.contains("intent")) {
      const auto kind = kind_from(j.value("intent", ""));
      if (!kind) {
        ++journal.unreadable_lines;
        continue;
      }
      JournalEntry e;
      e.number = n;
      e.kind = *kind;
      e.source = get_path(j, "source");
      e.target = get_path(j, "target");
      if (j.contains("link") || j.contains("link_hex")) e.link = get_path(j, "link");
      if (const auto b = j.find("before"); b != j.end()) e.before = stamp_from(*b);
      if (const auto f = j.find("folders"); f != j.end() && f->is_array()) {
        for (const auto& folder : *f) {
          if (folder.is_string()) {
            e.folders.push_back(folder.get<std::string>());
          } else if (folder.is_object()) {
            e.folders.push_back(get_path(folder, "path"));
          }
        }
      }
      by_number[n] = journal.entries.size();
      journal.entries.push_back(std::move(e));
      continue;
    }
    const auto it = by_number.find(n);
    if (it == by_number.end()) {
      ++journal.unreadable_lines;
      continue;
    }
    JournalEntry& e = journal.entries[it->second];
    if (j.contains("done")) {
      e.state = JournalEntry::State::Done;
      e.placed = stamp_from(j["done"]);
    } else if (j.contains("failed")) {
      e.state = JournalEntry::State::Failed;
      e.reason = j.value("failed", "");
      e.target_existed = j.value("exists", 0) != 0;
    } else {
      ++journal.unreadable_lines;
    }
  }
  if (!header) throw JournalError("not a run journal: " + path);
  return journal;
}

JournalWriter::JournalWriter(const std::string& folder, JournalHeader header) {
  if (!make_folders(folder)) {
    throw JournalError("cannot create the folder " + folder + ": " + std::strerror(errno));
  }
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1000000;
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, "%06lld", static_cast<long long>(micros));
  if (header.time.empty()) header.time = utc_time_text(now, "%Y-%m-%dT%H:%M:%SZ");
  // The name begins with the time, so names sort as the runs were made.
  const std::string stem = with_trailing_separator(folder) + utc_time_text(now, "%Y%m%d-%H%M%S-") +
                           fraction + "-" + std::to_string(::getpid());
  for (int attempt = 0; fd_ < 0; ++attempt) {
    path_ = stem + (attempt ? "-" + std::to_string(attempt) : std::string()) + kJournalExtension;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      throw JournalError("cannot create a journal in " + folder + ": " + std::strerror(errno));
    }
  }
  if (char* cwd = ::getcwd(nullptr, 0)) {
    cwd_ = with_trailing_separator(cwd);
    std::free(cwd);
  }
  json j;
  j["time"] = header.time;
  j["mode"] = header.mode;
  put_path(j, "destination", absolute(header.destination));
  if (header.settings) j["settings"] = settings_json(*header.settings);
  if (!header.undoes.empty()) j["undoes"] = header.undoes;
  // The header and the journal's name reach the disk before any transfer.
  if (!write_line(dump(j)) || !finish()) {
    const std::string why = error_.empty() ? std::strerror(errno) : error_;
    release();
    ::unlink(path_.c_str());
    throw JournalError("cannot write the journal " + path_ + ": " + why);
  }
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  last_sync_ns_ = now_ns();
  unsynced_ = false;

  // Only the newest are kept.
  const auto names = journal_names(folder);
  for (std::size_t i = 0; i + kJournalsKept < names.size(); ++i) {
    ::unlink((with_trailing_separator(folder) + names[i]).c_str());
  }
}

JournalWriter::~JournalWriter() {
  if (fd_ < 0) return;
  finish();
  release();
}

void JournalWriter::release() {
  if (map_) ::munmap(map_, map_size_);
  map_ = nullptr;
  map_size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool JournalWriter::reserve(std::size_t bytes) {
  if (used_ + bytes <= file_size_) return true;
  // The file grows in steps of 16 KB doubling up to 1 MB, each step's blocks
  // allocated before they are used: a full disk then fails here, cleanly,
  // never as a fault when a mapped page is first written.
  const std::size_t step = std::clamp<std::size_t>(file_size_, 16 << 10, 1 << 20);
  std::size_t size = file_size_ + step;
  while (size < used_ + bytes) size += step;
  int err =
      ::posix_fallocate(fd_, static_cast<off_t>(file_size_), static_cast<off_t>(size - file_size_));
  if (err == EOPNOTSUPP || err == EINVAL) {
    // No fallocate (some FUSE file systems): zeros written reserve the blocks.
    const std::vector<char> zeros(size - file_size_);
    err = ::pwrite(fd_, zeros.data(), zeros.size(), static_cast<off_t>(file_size_)) ==
                  static_cast<ssize_t>(zeros.size())
              ? 0
              : (errno ? errno : ENOSPC);
  }
  if (err != 0) {
    error_ = std::strerror(err);
    return false;
  }
  void* map = map_ ? ::mremap(map_, map_size_, size, MREMAP_MAYMOVE)
                   : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    error_ = std::strerror(errno);
    return false;
  }
  map_ = static_cast<char*>(map);
  // The new pages are faulted in now, in one call, rather than one fault per
  // page as lines fill them (best effort: older kernels do not know this).
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t from = file_size_ / page * page;
#ifdef MADV_POPULATE_WRITE
  ::madvise(map_ + from, size - from, MADV_POPULATE_WRITE);
#endif
  map_size_ = size;
  file_size_ = size;
  return true;
}

bool JournalWriter::write_line(const std::string& line) {
  if (!error_.empty() || !reserve(line.size())) return false;
  // Copied into the file's pages: from here the kernel has the line, and a
  // killed process cannot take it back.
  std::memcpy(map_ + used_, line.data(), line.size());
  used_ += line.size();
  unsynced_ = true;
  const std::int64_t now = now_ns();
  if (now - last_sync_ns_ >= static_cast<std::int64_t>(kSyncSeconds * 1e9)) {
    if (::fdatasync(fd_) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    last_sync_ns_ = now;
    unsynced_ = false;
  }
  return true;
}

std::string JournalWriter::absolute(const std::string& path) const {
  return path.empty() || path[0] == kSeparator ? path : cwd_ + path;
}

std::optional<std::size_t> JournalWriter::intent(EntryKind kind, const std::string& source,
                                                 const std::string& target,
                                                 const std::optional<std::string>& link,
                                                 const FileStamp& before,
                                                 const std::vector<std::string>& folders) {
  const std::size_t n = next_;
  Line line;
  line.number("n", n).string("intent", kind_name(kind));
  line.path("source", absolute(source)).path("target", absolute(target));
  if (link) line.path("link", *link);
  if (before.known) line.stamp("before", before);
  if (!folders.empty()) {
    std::vector<std::string> absolute_folders;
    for (const auto& f : folders) absolute_folders.push_back(absolute(f));
    line.paths("folders", absolute_folders);
  }
  if (!write_line(line.finish())) return std::nullopt;
  ++next_;
  return n;
}

bool JournalWriter::done(std::size_t number, const std::string& source, const std::string& target,
                         const FileStamp& placed) {
  Line line;
  line.number("n", number).stamp("done", placed);
  line.path("source", absolute(source)).path("target", absolute(target));
  return write_line(line.finish());
}

bool JournalWriter::failed(std::size_t number, const std::string& reason, bool target_existed) {
  Line line;
  line.number("n", number).string("failed", reason);
  if (target_existed) line.number("exists", 1);
  return write_line(line.finish());
}

bool JournalWriter::finish() {
  if (fd_ < 0) return false;
  // The file ends where its last line does (a killed run leaves zero bytes
  // after it, which readers pass over).
  if (file_size_ > used_ && ::ftruncate(fd_, static_cast<off_t>(used_)) == 0) {
    file_size_ = used_;
    unsynced_ = true;
  }
  if (unsynced_) {
    if (::fdatasync(fd_) != 0) {
      if (error_.empty()) error_ = std::strerror(errno);
      return false;
    }
    unsynced_ = false;
    last_sync_ns_ = now_ns();
  }
  return error_.empty();
}

void JournalWriter::discard_if_empty() {
  if (fd_ < 0 || next_ != 1) return;
  release();
  ::unlink(path_.c_str());
}

RunJournal::RunJournal(const std::string& folder, const std::string& destination,
                       const SettingsValues& settings)
    : writer_(folder,
              JournalHeader{{}, settings.CopyFiles ? "copy" : "move", destination, settings, {}}) {}

bool RunJournal::before_transfer(const std::string& source, const std::string& target, bool copy,
                                 const std::vector<std::string>& created_folders,
                                 const struct stat& source_stat, const std::string* link,
                                 std::string& reason) {
  current_.reset();
  // The source as the transfer saw it, so that an interrupted move can tell
  // its file at the target; a link is recorded with its text, and the stat
  // is of the file it points to.
  const EntryKind kind = copy ? EntryKind::Copy : link ? EntryKind::MoveLink : EntryKind::Move;
  const std::optional<std::string> link_text =
      link && !copy ? std::optional<std::string>(*link) : std::nullopt;
  current_ =
      writer_.intent(kind, source, target, link_text, FileStamp::of(source_stat), created_folders);
  if (!current_) {
    reason = "the run journal cannot be written (" + writer_.error() + "); the run stops";
    return false;
  }
  return true;
}

void RunJournal::after_transfer(const std::string& source, const std::string& target, bool,
                                const TransferResult& result) {
  if (!current_) return;
  if (result.ok()) {
    writer_.done(*current_, source, target, FileStamp::of(result.placed));
  } else {
    writer_.failed(*current_, result.message,
                   result.outcome == TransferOutcome::TargetExists);
  }
  current_.reset();
}

namespace {

// Passes everything to the host; asks for the stop once the journal broke.
class JournaledHost : public SortingHost {
 public:
  JournaledHost(SortingHost& host, const RunJournal& journal) : host_(host), journal_(journal) {}
  std::size_t row_count() const override { return host_.row_count(); }
  std::string row_path(std::size_t row) const override { return host_.row_path(row); }
  void set_row_status(std::size_t row, const std::string& s) override {
    host_.set_row_status(row, s);
  }
  void progress_start(std::size_t maximum) override { host_.progress_start(maximum); }
  void progress_set(std::size_t position) override { host_.progress_set(position); }
  void progress_end() override { host_.progress_end(); }
  void process_events() override { host_.process_events(); }
  void row_placed(std::size_t row, const PlaceResult& r) override { host_.row_placed(row, r); }
  bool stop_requested() const override { return journal_.broken() || host_.stop_requested(); }

 private:
  SortingHost& host_;
  const RunJournal& journal_;
};

}  // namespace

void RunSortingJournaled(SortingHost& host, Tmusicinfo& music_info, const std::string& destination,
                         const SettingsValues& settings, RunJournal* journal) {
  if (!journal) return RunSorting(host, music_info, destination, settings);
  JournaledHost journaled(host, *journal);
  RunSorting(journaled, music_info, destination, settings, journal);
  journal->finish();
  journal->discard_if_empty();
}

std::vector<RunListing> list_runs(const std::string& folder) {
  std::vector<RunListing> runs;
  auto names = journal_names(folder);
  std::reverse(names.begin(), names.end());
  for (const auto& name : names) {
    RunListing r;
    r.name = name;
    r.path = with_trailing_separator(folder) + name;
    try {
      const Journal j = read_journal(r.path);
      r.header = j.header;
      for (const auto& e : j.entries) {
        switch (e.state) {
          case JournalEntry::State::Done:
            ++r.done;
            break;
          case JournalEntry::State::Failed:
            ++(e.target_existed ? r.target_existed : r.failed);
            break;
          case JournalEntry::State::Intended:
            ++r.interrupted;
            break;
        }
      }
    } catch (const JournalError&) {
      r.readable = false;
    }
    runs.push_back(std::move(r));
  }
  // Newest first: an undo is seen before the run it names, and counts only
  // while no later undo has taken it back in turn.
  std::map<std::string, std::string> undone_by;
  for (const auto& r : runs) {
    if (r.header.mode == "undo" && !undone_by.count(r.name) && !r.header.undoes.empty() &&
        !undone_by.count(r.header.undoes)) {
      undone_by[r.header.undoes] = r.name;
    }
  }
  for (auto& r : runs) {
    if (const auto it = undone_by.find(r.name); it != undone_by.end()) r.undone_by = it->second;
  }
  return runs;
}

namespace {

// The header line alone, for looking over many journals quickly.
std::optional<JournalHeader> read_header(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const json j = json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("mode")) return std::nullopt;
  JournalHeader h;
  h.time = j.value("time", "");
  h.mode = j.value("mode", "");
  h.destination = get_path(j, "destination");
  h.undoes = j.value("undoes", "");
  return h;
}

// Whether a transfer of the journal finished or was cut off: the first done
// line ends the search, so a big journal is seldom read to its end. Keys
// stand out: within JSON strings a quote is always escaped.
bool changed_anything(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t intents = 0, failures = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"done\":") != std::string::npos) return true;
    if (line.find("\"intent\":") != std::string::npos) ++intents;
    if (line.find("\"failed\":") != std::string::npos) ++failures;
  }
  return intents > failures;
}

}  // namespace

std::optional<RunListing> latest_undoable(const std::string& folder) {
  auto names = journal_names(folder);
  std::reverse(names.begin(), names.end());
  std::set<std::string> undone;
  for (const auto& name : names) {
    const std::string path = with_trailing_separator(folder) + name;
    const auto header = read_header(path);
    if (!header) continue;
    if (header->mode == "undo") {
      // An undo counts while no later undo (seen before it) took it back.
      if (!undone.count(name) && !header->undoes.empty()) undone.insert(header->undoes);
      continue;
    }
    if (undone.count(name) || !changed_anything(path)) continue;
    RunListing r;
    r.path = path;
    r.name = name;
    r.header = *header;
    return r;
  }
  return std::nullopt;
}

}  // namespace kestrune
