#include "sorting/journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/dir_search.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/hash.h"
#include "platform/identity.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kestrune {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kJournalExtension = ".jsonl";
// Every line ends in this key and 16 hexadecimal digits: the 64-bit hash of
// the line's bytes before it.
constexpr std::string_view kChecksumKey = ",\"ck\":\"";
constexpr int kVersion = 2;

// The steady clock keeps the interval between syncs right when the system time is changed.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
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
  // Two lower-case digits per byte, high half first. The byte is taken as unsigned because a
  // negative char would index outside kHex.
  for (const unsigned char c : path) {
    hex += kHex[c >> 4];
    hex += kHex[c & 0xF];
  }
  j[std::string(key) + "_hex"] = hex;
}

std::optional<std::string> get_path(const json& j, const char* key) {
  if (const auto it = j.find(key); it != j.end()) {
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }
  const auto it = j.find(std::string(key) + "_hex");
  if (it == j.end() || !it->is_string()) return std::nullopt;
  const std::string hex = it->get<std::string>();
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// One journal line, built as text: a line is written before every transfer,
// so it must cost next to nothing. Strings that need escaping (and every
// non-ASCII text) go through the JSON library; paths that are not UTF-8 go
// under "<key>_hex", as put_path writes them. The line ends in its checksum.
class Line {
 public:
  Line() {
    text_.reserve(512);
    text_ = "{";
  }
  Line& number(const char* key, std::uint64_t value) { return raw(key, std::to_string(value)); }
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
             ",\"inode\":" + std::to_string(st.inode) + ",\"device\":" + std::to_string(st.device);
    if (st.hash.known()) {
      text_ += ",\"hash\":\"" + hex64(st.hash.value) + "\",\"hashed\":\"" +
               (st.hash.kind == ContentHash::Kind::Whole ? "whole" : "ends") + "\"";
    }
    text_ += "}";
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
  std::string finish() {
    const std::uint64_t sum = hash64(text_.data(), text_.size());
    text_ += kChecksumKey;
    text_ += hex64(sum);
    text_ += "\"}\n";
    return std::move(text_);
  }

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
      // Bytes that are not UTF-8, in a failure reason for example, become the replacement
      // character; the library's default handler would throw instead.
      text_ += json(std::string(v)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  void key_(const char* key) {
    // A length of 1 means only the opening brace is there, so the first key gets no comma.
    // number("n", 7) followed by string("intent", "copy") gives {"n":7,"intent":"copy" and finish
    // adds the closing brace.
    if (text_.size() > 1) text_ += ',';
    text_ += '"';
    text_ += key;
    text_ += "\":";
  }
  std::string text_;
};

// A line's own checksum agrees with its bytes; the line is then given
// without it (as JSON that still parses, the last key removed).
std::optional<std::string_view> checked_body(std::string_view line) {
  const std::size_t tail = kChecksumKey.size() + 16 + 2;  // key, digits, "}
  if (line.size() < tail + 1 || line.substr(line.size() - 2) != "\"}") return std::nullopt;
  const std::size_t at = line.size() - tail;
  if (line.substr(at, kChecksumKey.size()) != kChecksumKey) return std::nullopt;
  const std::string_view digits = line.substr(at + kChecksumKey.size(), 16);
  if (digits != hex64(hash64(line.data(), at))) return std::nullopt;
  return line.substr(0, at);
}

std::optional<FileStamp> stamp_from(const json& j) {
  if (!j.is_object()) return std::nullopt;
  FileStamp s;
  s.known = true;
  try {
    s.size = j.value("size", std::uint64_t{0});
    s.mtime_sec = j.value("mtime", std::int64_t{0});
    s.mtime_nsec = j.value("mtime_ns", std::int64_t{0});
    s.inode = j.value("inode", std::uint64_t{0});
    s.device = j.value("device", std::uint64_t{0});
    if (const auto h = j.find("hash"); h != j.end()) {
      const std::string hex = h->get<std::string>();
      const std::string kind = j.value("hashed", "");
      if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdef") != std::string::npos ||
          (kind != "whole" && kind != "ends")) {
        return std::nullopt;
      }
      s.hash = {kind == "whole" ? ContentHash::Kind::Whole : ContentHash::Kind::Ends,
                std::stoull(hex, nullptr, 16)};
    }
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return s;
}

std::optional<EntryKind> kind_from(const std::string& name) {
  // A new kind must be added to this list as well as to kind_name, or read_journal counts its
  // intents as unreadable.
  for (EntryKind k : {EntryKind::Copy, EntryKind::Move, EntryKind::MoveLink, EntryKind::Relink,
                      EntryKind::Remove}) {
    if (name == kind_name(k)) return k;
  }
  return std::nullopt;
}

// The kinds of transfer a journal of this mode may hold.
bool fits_mode(EntryKind kind, const std::string& mode) {
  if (mode == "copy") return kind == EntryKind::Copy;
  if (mode == "move") return kind == EntryKind::Move || kind == EntryKind::MoveLink;
  return mode == "undo";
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
  // The name must be longer than the extension, so the length subtraction cannot wrap and ".jsonl"
  // alone does not count.
  return name.size() > std::strlen(kJournalExtension) && name[0] != '.' &&
         name.compare(name.size() - std::strlen(kJournalExtension), std::string::npos,
                      kJournalExtension) == 0;
}

// The journal names of a folder, oldest first (names begin with the UTC
// time). Only regular files: a FIFO or a device given such a name is never
// opened.
std::vector<std::string> journal_names(const std::string& folder) {
  std::vector<std::string> names;
  FolderReader dir(folder);
  while (const char* name = dir.next()) {
    if (is_journal_name(name) && dir.regular()) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Creates the folder and its missing parents; true when it is a folder then.
bool make_folders(const std::string& folder) {
  // Starts at 1 so that the root separator is not taken for an empty part: "/a/b" creates "/a" and
  // then "/a/b". An empty folder name makes no pass and gives true.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos == folder.size() || folder[pos] == kSeparator) {
      const std::string part = folder.substr(0, pos);
      if (!make_directory(part)) return false;
    }
  }
  return true;
}

json settings_json(const SettingsValues& s) {
  // read_journal reads back these same six keys, so a renamed or added key has to change there
  // too.
  json j;
  j["FolderIndex"] = s.FolderIndex;
  j["SubFolderIndex"] = s.SubFolderIndex;
  j["FormatString"] = s.FormatString;
  j["CopyFiles"] = s.CopyFiles;
  j["ChangeFileName"] = s.ChangeFileName;
  j["FormatFileName"] = s.FormatFileName;
  return j;
}

// The whole file, read without ever blocking (regular files only).
std::string read_whole(const std::string& path) {
  std::string data;
  if (const int err = read_regular_file(path, data)) {
    throw JournalError("cannot read the journal " + path + ": " + std::strerror(err));
  }
  return data;
}

// The lines of a journal's text: complete lines, each with its number from
// 1. Zero bytes after the last line are room a run had taken ahead; a last
// line without its end was cut short by a kill or a power cut and does not
// count. `end` is where the complete lines end.
struct TextLine {
  std::size_t number;
  std::string_view text;
};
std::vector<TextLine> split_lines(std::string_view data, std::size_t* end = nullptr) {
  std::vector<TextLine> lines;
  std::size_t from = 0, number = 0;
  while (from < data.size() && data[from] != '\0') {
    const std::size_t nl = data.find('\n', from);
    if (nl == std::string_view::npos) break;  // cut short
    lines.push_back({++number, data.substr(from, nl - from)});
    from = nl + 1;
  }
  if (end) *end = from;
  return lines;
}

[[noreturn]] void damaged(const std::string& path, std::size_t line, const std::string& why) {
  throw JournalError("the journal " + path + " is damaged at line " + std::to_string(line) + " (" +
                     why + "); nothing was changed");
}

// The keys a header of a journal without checksums has.
bool legacy_header(const json& j) {
  if (!j.is_object() || !j.contains("mode")) return false;
  for (const auto& [key, value] : j.items()) {
    if (key != "time" && key != "mode" && key != "destination" && key != "destination_hex" &&
        key != "settings" && key != "undoes")
      return false;
  }
  return true;
}

// A journal's first line read as JSON, parsed once. Checked: it carries its
// checksum, and so do the journal's other lines; `j` is the line without it.
// Legacy: the header of a journal of an older version, which has none and
// exactly the keys it wrote. Neither: `j` is the whole line as parsed
// (discarded when it is no JSON).
struct HeaderLine {
  enum class Kind { Checked, Legacy, Neither } kind;
  json j;
};

HeaderLine parse_header_line(std::string_view text) {
  if (const auto body = checked_body(text)) {
    return {HeaderLine::Kind::Checked, json::parse(std::string(*body) + "}", nullptr, false)};
  }
  json j = json::parse(std::string(text), nullptr, false);
  const bool legacy = legacy_header(j);
  return {legacy ? HeaderLine::Kind::Legacy : HeaderLine::Kind::Neither, std::move(j)};
}

JournalHeader header_from(const json& j) {
  JournalHeader h;
  h.time = j.value("time", "");
  h.mode = j.value("mode", "");
  h.destination = get_path(j, "destination").value_or("");
  h.undoes = j.value("undoes", "");
  h.mount = get_path(j, "mount").value_or("");
  h.duplicates = get_path(j, "duplicates").value_or("");
  if (const auto s = j.find("sources"); s != j.end() && s->is_array()) {
    for (const auto& f : *s) {
      if (f.is_string()) {
        h.sources.push_back(f.get<std::string>());
      } else if (f.is_object()) {
        h.sources.push_back(get_path(f, "path").value_or(""));
      }
    }
  }
  if (const auto s = j.find("settings"); s != j.end() && s->is_object()) {
    SettingsValues v;
    v.FolderIndex = s->value("FolderIndex", v.FolderIndex);
    v.SubFolderIndex = s->value("SubFolderIndex", v.SubFolderIndex);
    v.FormatString = s->value("FormatString", v.FormatString);
    v.CopyFiles = s->value("CopyFiles", v.CopyFiles);
    v.ChangeFileName = s->value("ChangeFileName", v.ChangeFileName);
    v.FormatFileName = s->value("FormatFileName", v.FormatFileName);
    h.settings = v;
  }
  return h;
}

// Reads one line as JSON, its checksum checked when the journal has them.
json parse_line(const std::string& path, const TextLine& line, bool checked) {
  std::string_view body = line.text;
  if (checked) {
    const auto b = checked_body(line.text);
    if (!b) damaged(path, line.number, "its checksum does not match");
    body = *b;
  }
  json j = json::parse(checked ? std::string(body) + "}" : std::string(body), nullptr,
                       /*allow_exceptions=*/false);
  if (!j.is_object()) damaged(path, line.number, "not a journal line");
  return j;
}

// Whether a path a journal names lies where its header allows: below the
// destination or one of the source folders. A journal of an older version
// names no source folders; its targets (its sources, for an undo) must lie
// below the destination.
class Places {
 public:
  explicit Places(const Journal& j) : journal_(j) {}
  bool allows(const std::string& path) const {
    if (path.empty() || path[0] != kSeparator) return false;
    for (const auto& d : journal_.destinations) {
      if (is_within(path, d)) return true;
    }
    for (const auto& s : journal_.header.sources) {
      if (is_within(path, s)) return true;
    }
    const std::string& aside = journal_.header.duplicates;
    return !aside.empty() && is_within(path, aside);
  }
  bool legacy() const { return journal_.header.sources.empty(); }
  // Strictly below one of the source folders.
  bool below_a_source(const std::string& path) const {
    for (const auto& s : journal_.header.sources) {
      if (is_within(path, s) && lexically_normal(path) != lexically_normal(s)) return true;
    }
    return false;
  }

 private:
  const Journal& journal_;
};

// Reads what a line says about a path key, checked against the places.
std::string checked_path(const std::string& path, const TextLine& line, const json& j,
                         const char* key, const Places& places, bool required = true) {
  const auto p = get_path(j, key);
  if (!p) {
    if (!required && !j.contains(key) && !j.contains(std::string(key) + "_hex")) return {};
    damaged(path, line.number, std::string("no ") + key);
  }
  if (!places.allows(*p)) {
    damaged(path, line.number,
            std::string("the ") + key + " " + *p + " lies outside the run's folders");
  }
  return *p;
}

FileStamp checked_stamp(const std::string& path, const TextLine& line, const json& j,
                        const char* key) {
  const auto it = j.find(key);
  const auto s = it == j.end() ? std::nullopt : stamp_from(*it);
  if (!s) damaged(path, line.number, std::string("no ") + key);
  return *s;
}

// The run whose journal this is made the file at this path: the undo acts
// only there.
void check_entry_places(const std::string& path, const TextLine& line, const Journal& journal,
                        const JournalEntry& e, const Places& places) {
  if (places.legacy()) {
    // Older journals name no source folders: only what the run placed must lie
    // below the destination.
    const std::string& placed = journal.header.mode == "undo" ? e.source : e.target;
    if (!is_within(placed, journal.header.destination) || placed.empty() ||
        placed[0] != kSeparator) {
      damaged(path, line.number, "the path " + placed + " lies outside the destination");
    }
    return;
  }
  for (const std::string* p : {&e.source, &e.target}) {
    if (!places.allows(*p)) {
      damaged(path, line.number, "the path " + *p + " lies outside the run's folders");
    }
  }
}

void read_step(const std::string& path, const TextLine& line, const Places& places,
               Journal& journal, std::map<std::size_t, std::size_t>& by_number);

// Reads a journal's text into entries, checking every line.
Journal parse_journal(const std::string& path, std::string_view data) {
  Journal journal;
  journal.path = path;
  const auto lines = split_lines(data);
  if (lines.empty()) throw JournalError("not a run journal: " + path);
  // The header tells whether the lines carry checksums: a journal of an
  // older version has none, and exactly the keys it wrote.
  const HeaderLine head = parse_header_line(lines[0].text);
  if (head.kind == HeaderLine::Kind::Neither) {
    if (!head.j.is_discarded()) damaged(path, 1, "its checksum does not match");
    if (lines[0].text.find(kChecksumKey) != std::string_view::npos) {
      damaged(path, 1, "not a journal line");
    }
    throw JournalError("not a run journal: " + path);
  }
  journal.checked = head.kind == HeaderLine::Kind::Checked;
  const json& h = head.j;
  if (!h.is_object()) damaged(path, 1, "not a journal line");
  if (!h.contains("mode")) throw JournalError("not a run journal: " + path);
  try {
    if (journal.checked && h.value("v", 0) != kVersion) {
      damaged(path, 1, "unknown journal version");
    }
    journal.header = header_from(h);
    if (!journal.checked) journal.header.version = 1;
  } catch (const json::exception&) {
    damaged(path, 1, "a value of the wrong type");
  }
  const std::string& mode = journal.header.mode;
  if (mode != "copy" && mode != "move" && mode != "undo") damaged(path, 1, "unknown mode " + mode);
  if (journal.header.destination.empty() || journal.header.destination[0] != kSeparator) {
    damaged(path, 1, "no absolute destination");
  }
  journal.destinations = {journal.header.destination};
  journal.mode_in_force = mode;
  const Places places(journal);
  for (const auto& s : journal.header.sources) {
    if (s.empty() || s[0] != kSeparator) damaged(path, 1, "a source folder that is not absolute");
  }
  if (const std::string& d = journal.header.duplicates; !d.empty() && d[0] != kSeparator) {
    damaged(path, 1, "a duplicates folder that is not absolute");
  }

  std::map<std::size_t, std::size_t> by_number;  // entry number -> index in entries
  for (std::size_t i = 1; i < lines.size(); ++i) {
    try {
      read_step(path, lines[i], places, journal, by_number);
    } catch (const json::exception&) {
      damaged(path, lines[i].number, "a value of the wrong type");
    }
  }
  return journal;
}

// One line after the header: a folder, the end, or a step of an entry.
void read_step(const std::string& path, const TextLine& line, const Places& places,
               Journal& journal, std::map<std::size_t, std::size_t>& by_number) {
  const std::string& mode = journal.mode_in_force;
  {
    const json j = parse_line(path, line, journal.checked);
    if (j.contains("folder") || j.contains("folder_hex")) {
      journal.folders.push_back(checked_path(path, line, j, "folder", places));
      return;
    }
    if (j.contains("pruned") || j.contains("pruned_hex")) {
      // Only a move empties source folders, and only below the folders it
      // took its files from.
      if (mode != "move") damaged(path, line.number, "a removed folder in a " + mode + " run");
      std::string folder = checked_path(path, line, j, "pruned", places);
      if (!places.below_a_source(folder)) {
        damaged(path, line.number, "the removed folder " + folder + " lies outside the sources");
      }
      journal.pruned.push_back(std::move(folder));
      return;
    }
    if (j.contains("end")) {
      journal.ended = true;
      return;
    }
    if (j.contains("destination") || j.contains("destination_hex")) {
      // The destination from here on (chosen anew during the run, or the
      // disk found at another place by an undo).
      const auto d = get_path(j, "destination");
      if (!d || d->empty() || (*d)[0] != kSeparator)
        damaged(path, line.number, "no absolute destination");
      journal.destinations.push_back(*d);
      return;
    }
    if (j.contains("cleaned")) {
      journal.cleaned = true;
      return;
    }
    if (j.contains("mode")) {
      // A run switched between copying and moving (the user changed it
      // during the run): the transfers from here on are of that kind.
      const std::string now = j.value("mode", "");
      if (journal.header.mode == "undo" || (now != "copy" && now != "move")) {
        damaged(path, line.number,
                "a change to the mode " + now + " in a " + journal.header.mode + " journal");
      }
      journal.mode_in_force = now;
      return;
    }
    const auto n_it = j.find("n");
    if (n_it == j.end() || !n_it->is_number_unsigned() || n_it->get<std::size_t>() == 0) {
      damaged(path, line.number, "no entry number");
    }
    const std::size_t n = n_it->get<std::size_t>();
    if (j.contains("intent")) {
      const auto kind = kind_from(j.value("intent", ""));
      if (!kind) damaged(path, line.number, "unknown kind of transfer");
      if (!fits_mode(*kind, mode)) {
        damaged(path, line.number, std::string("a ") + kind_name(*kind) + " in a " + mode + " run");
      }
      if (by_number.count(n)) damaged(path, line.number, "entry " + std::to_string(n) + " twice");
      JournalEntry e;
      e.number = n;
      e.line = line.number;
      e.kind = *kind;
      e.source = get_path(j, "source").value_or("");
      e.target = get_path(j, "target").value_or("");
      if (e.source.empty() || e.target.empty()) damaged(path, line.number, "no source or target");
      check_entry_places(path, line, journal, e, places);
      if (j.contains("link") || j.contains("link_hex")) {
        e.link = get_path(j, "link");
        if (!e.link) damaged(path, line.number, "a link text that cannot be read");
      }
      if ((e.kind == EntryKind::MoveLink || e.kind == EntryKind::Relink) && !e.link) {
        damaged(path, line.number, "a link's transfer without its text");
      }
      if (j.contains("before")) e.before = checked_stamp(path, line, j, "before");
      if (const auto f = j.find("folders"); f != j.end() && f->is_array()) {
        // Journals of an older version list the folders on the intent line.
        for (const auto& folder : *f) {
          const auto p = folder.is_string() ? std::optional<std::string>(folder.get<std::string>())
                                            : get_path(folder, "path");
          if (!p || !is_within(*p, journal.header.destination)) {
            damaged(path, line.number, "a folder outside the destination");
          }
          journal.folders.push_back(*p);
        }
      }
      by_number[n] = journal.entries.size();
      journal.entries.push_back(std::move(e));
      return;
    }
    const auto it = by_number.find(n);
    if (it == by_number.end()) damaged(path, line.number, "a step of an unknown entry");
    JournalEntry& e = journal.entries[it->second];
    if (e.state != JournalEntry::State::Intended) {
      damaged(path, line.number, "a step after the entry's outcome");
    }
    if (j.contains("temporary") || j.contains("temporary_hex")) {
      std::string t = checked_path(path, line, j, "temporary", places);
      if (folder_of(t) != folder_of(e.target) || !file_name_of(t).starts_with(kTemporaryPrefix)) {
        damaged(path, line.number, "a temporary file that is not beside its target");
      }
      e.temporaries.push_back(std::move(t));
    } else if (j.contains("copied")) {
      e.copied = checked_stamp(path, line, j, "copied");
    } else if (j.contains("reserving")) {
      e.reserving = true;
    } else if (j.contains("reserved")) {
      e.reserved = checked_stamp(path, line, j, "reserved");
    } else if (j.contains("linked")) {
      e.linked = checked_stamp(path, line, j, "linked");
    } else if (j.contains("done")) {
      e.state = JournalEntry::State::Done;
      e.placed = checked_stamp(path, line, j, "done");
      e.source_kept = j.value("kept", 0) != 0;
      e.times_not_kept = j.value("times", 1) == 0;
    } else if (j.contains("failed")) {
      e.state = JournalEntry::State::Failed;
      e.reason = j["failed"].is_string() ? j["failed"].get<std::string>() : std::string();
      e.target_existed = j.value("exists", 0) != 0;
    } else {
      damaged(path, line.number, "an unknown step");
    }
  }
}

std::string dump_header(const JournalHeader& header) {
  Line line;
  line.number("v", kVersion).string("time", header.time).string("mode", header.mode);
  line.path("destination", header.destination);
  line.paths("sources", header.sources);
  if (header.settings)
    line.raw("settings",
             settings_json(*header.settings).dump(-1, ' ', false, json::error_handler_t::replace));
  if (!header.undoes.empty()) line.string("undoes", header.undoes);
  if (!header.mount.empty()) line.path("mount", header.mount);
  if (!header.duplicates.empty()) line.path("duplicates", header.duplicates);
  return line.finish();
}

}  // namespace

std::string default_runs_folder() {
  // An empty variable counts as unset. Without HOME as well, the folder is relative to the current
  // directory.
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // XDG: a relative value is to be ignored.
  const std::string base = state && *state == '/' ? std::string(state)
                           : home && *home        ? std::string(home) + "/.local/state"
                                                  : std::string(".local/state");
  return base + "/kestrune/runs";
}

FileStamp FileStamp::of(const struct stat& st, const ContentHash& hash) {
  FileStamp s;
  s.known = true;
  s.hash = hash;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.mtime_sec = st.st_mtim.tv_sec;
  s.mtime_nsec = st.st_mtim.tv_nsec;
  return s;
}

bool FileStamp::same_file(const FileStamp& o, bool inodes_stable, long long granularity_ns) const {
  return known && o.known && (!inodes_stable || inode == o.inode) &&
         same_contents_stamp(o, granularity_ns);
}

bool FileStamp::same_contents_stamp(const FileStamp& o, long long granularity_ns) const {
  if (!known || !o.known || size != o.size) return false;
  const long long a = mtime_sec * 1'000'000'000LL + mtime_nsec;
  const long long b = o.mtime_sec * 1'000'000'000LL + o.mtime_nsec;
  return a == b || (granularity_ns > 0 && (a > b ? a - b : b - a) <= granularity_ns);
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
  return "?";
}

Journal read_journal(const std::string& path) { return parse_journal(path, read_whole(path)); }

// ---------------------------------------------------------------------------
// Writing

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
  cwd_ = current_folder();
  header.destination = absolute(header.destination);
  if (header.mount.empty()) header.mount = mount_point_of(header.destination);
  // A copy run removes nothing: its lines wait for the flush at the end.
  periodic_sync_ = header.mode != "copy";
  // The journal is written and locked under a hidden name, and given its
  // own only then: no undo ever sees a journal whose run holds no lock yet.
  const std::string dir = with_trailing_separator(folder);
  const std::string stem =
      utc_time_text(now, "%Y%m%d-%H%M%S-") + fraction + "-" + std::to_string(process_id());
  const std::string hidden = dir + "." + stem + ".part";
  if (const int err = file_.create(hidden)) {
    throw JournalError("cannot create a journal in " + folder + ": " + std::strerror(err));
  }
  file_.lock();  // a new file of our own: nobody else can hold it
  const auto give_up = [&](const std::string& why) {
    release();
    remove_file(hidden);
    throw JournalError("cannot write the journal in " + folder + ": " + why);
  };
  // The header and the journal's name reach the disk before any transfer.
  if (!write_line(dump_header(header)) || !finish()) {
    give_up(error_.empty() ? std::strerror(errno) : error_);
  }
  for (int attempt = 0;; ++attempt) {
    path_ =
        dir + stem + (attempt ? "-" + std::to_string(attempt) : std::string()) + kJournalExtension;
    const int err = rename_or_link_no_replace(hidden, path_);
    if (err == 0) break;
    if (err != EEXIST || attempt > 100) give_up(std::strerror(err));
  }
  // The journal's name reaches the disk (where the folder can be flushed).
  if (!folder.empty()) sync_folder(folder);
  last_sync_ns_ = now_ns();
  unsynced_ = false;

  // Only the newest are kept, and hidden journals that a killed process
  // never named are left by no one.
  const auto names = journal_names(folder);
  for (std::size_t i = 0; i + kJournalsKept < names.size(); ++i) {
    if (lock_state(dir + names[i]) == LockState::Free) remove_file(dir + names[i]);
  }
  std::vector<std::string> stale;
  {
    FolderReader d(folder);
    while (const char* entry = d.next()) {
      const std::string name = entry;
      if (name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0 &&
          dir + name != hidden && lock_state(dir + name) == LockState::Free) {
        stale.push_back(dir + name);
      }
    }
  }
  for (const auto& s : stale) remove_file(s);
}

JournalWriter::JournalWriter(const std::string& path) : path_(path) {
  if (const int err = file_.open(path)) {
    throw JournalError("cannot open the journal " + path + ": " + std::strerror(err));
  }
  if (!file_.lock()) {
    release();
    throw JournalBusy("the journal " + path + " is in use by another process");
  }
  std::string data;
  try {
    data = read_whole(path);
    const Journal j = parse_journal(path, data);
    for (const auto& e : j.entries) next_ = std::max(next_, e.number + 1);
  } catch (...) {
    release();
    throw;
  }
  std::size_t end = 0;
  split_lines(data, &end);
  // A last line cut short goes: the next line is written where it began.
  map_existing(end, data.size());
  cwd_ = current_folder();
  recorded_ = true;
  last_sync_ns_ = now_ns();
}

void JournalWriter::map_existing(std::size_t used, std::size_t file_size) {
  used_ = used;
  file_size_ = 0;
  if (file_size > used) {
    // Whatever follows the last line is overwritten from here.
    if (const int err = file_.truncate(used)) error_ = std::strerror(err);
  }
  file_size_ = used;
  if (used == 0) return;
  if (const int err = file_.map(used)) error_ = std::strerror(err);
}

JournalWriter::~JournalWriter() {
  if (!file_.is_open()) return;
  finish();
  release();
}

void JournalWriter::release() { file_.close(); }  // which also releases the lock

bool JournalWriter::reserve(std::size_t bytes) {
  if (used_ + bytes <= file_size_) return true;
  // The file grows in steps of 16 KB doubling up to 1 MB, each step's blocks
  // allocated before they are used: a full disk then fails here, cleanly,
  // never as a fault when a mapped page is first written.
  const std::size_t step = std::clamp<std::size_t>(file_size_, 16 << 10, 1 << 20);
  std::size_t size = file_size_ + step;
  while (size < used_ + bytes) size += step;
  if (const int err = file_.allocate(file_size_, size - file_size_)) {
    error_ = std::strerror(err);
    return false;
  }
  if (const int err = file_.map(size)) {
    error_ = std::strerror(err);
    return false;
  }
  // The new pages are faulted in before lines fill them.
  file_.prefault(file_size_);
  file_size_ = size;
  return true;
}

bool JournalWriter::write_line(std::string line) {
  if (!error_.empty()) return false;
  // Lines of an entry whose room was taken at its intent cannot fail here.
  if (!reserve(line.size())) return false;
  // Copied into the file's pages: from here the kernel has the line, and a
  // killed process cannot take it back.
  std::memcpy(file_.data() + used_, line.data(), line.size());
  used_ += line.size();
  unsynced_ = true;
  if (!periodic_sync_) return true;
  const std::int64_t now = now_ns();
  if (now - last_sync_ns_ >= static_cast<std::int64_t>(kSyncSeconds * 1e9)) {
    if (const int err = file_.sync_data()) {
      error_ = std::strerror(err);
      return false;
    }
    last_sync_ns_ = now;
    unsynced_ = false;
  }
  return true;
}

std::string JournalWriter::absolute(const std::string& path) const {
  // cwd_ is the folder the writer was made in, so a later change of directory does not alter the
  // result. With cwd_ "/music/", "in/a.mp3" becomes "/music/in/a.mp3"; an empty path stays empty.
  return path.empty() || path[0] == kSeparator ? path : cwd_ + path;
}

bool JournalWriter::folder(const std::string& path) {
  Line line;
  line.path("folder", absolute(path));
  recorded_ = true;
  return write_line(line.finish());
}

bool JournalWriter::pruned(const std::string& path) {
  Line line;
  line.path("pruned", absolute(path));
  recorded_ = true;
  return write_line(line.finish());
}

std::optional<std::size_t> JournalWriter::intent(EntryKind kind, const std::string& source,
                                                 const std::string& target,
                                                 const std::optional<std::string>& link,
                                                 const FileStamp& before) {
  const std::size_t n = next_;
  Line line;
  line.number("n", n).string("intent", kind_name(kind));
  const std::string abs_target = absolute(target);
  line.path("source", absolute(source)).path("target", abs_target);
  if (link) line.path("link", *link);
  if (before.known) line.stamp("before", before);
  std::string text = line.finish();
  // Room for the lines that may follow: temporary files (named like the
  // target's folder plus a short name), stamps and the outcome.
  const std::size_t later = 4 * (abs_target.size() * 2 + 64) + 8 * 200 + 1024;
  if (!reserve(text.size() + later)) return std::nullopt;
  recorded_ = true;
  if (!write_line(std::move(text))) return std::nullopt;
  ++next_;
  return n;
}

void JournalWriter::temporary(std::size_t number, const std::string& path) {
  Line line;
  line.number("n", number).path("temporary", absolute(path));
  write_line(line.finish());
}

void JournalWriter::copied(std::size_t number, const FileStamp& copy) {
  Line line;
  line.number("n", number).stamp("copied", copy);
  write_line(line.finish());
}

void JournalWriter::reserving(std::size_t number) {
  Line line;
  line.number("n", number).number("reserving", 1);
  write_line(line.finish());
}

void JournalWriter::reserved(std::size_t number, const FileStamp& placeholder) {
  Line line;
  line.number("n", number).stamp("reserved", placeholder);
  write_line(line.finish());
}

void JournalWriter::linked(std::size_t number, const FileStamp& placed) {
  Line line;
  line.number("n", number).stamp("linked", placed);
  write_line(line.finish());
}

bool JournalWriter::done(std::size_t number, const FileStamp& placed, DoneFlags flags) {
  Line line;
  line.number("n", number).stamp("done", placed);
  if (flags.source_kept) line.number("kept", 1);
  if (flags.times_not_kept) line.number("times", 0);
  return write_line(line.finish());
}

bool JournalWriter::failed(std::size_t number, const std::string& reason, bool target_existed) {
  Line line;
  line.number("n", number).string("failed", reason);
  if (target_existed) line.number("exists", 1);
  return write_line(line.finish());
}

bool JournalWriter::mode(const std::string& mode) {
  // Moves are flushed as they go, as in a move run, from here on.
  if (mode == "move") periodic_sync_ = true;
  Line line;
  line.string("mode", mode);
  return write_line(line.finish());
}

bool JournalWriter::destination(const std::string& path) {
  Line line;
  line.path("destination", absolute(path));
  recorded_ = true;
  return write_line(line.finish());
}

void rebase_destination(Journal& journal, const std::string& now) {
  const std::string was = lexically_normal(journal.header.destination);
  const std::string to = lexically_normal(absolute_path(now));
  const auto move = [&](std::string& p) {
    if (!is_within(p, was)) return;
    p = to + lexically_normal(p).substr(was == "/" ? 0 : was.size());
  };
  for (auto& e : journal.entries) {
    move(e.source);
    move(e.target);
    for (auto& t : e.temporaries) move(t);
  }
  for (auto& f : journal.folders) move(f);
  for (auto& f : journal.pruned) move(f);
  journal.header.destination = to;
  journal.destinations.push_back(to);
}

bool JournalWriter::end() {
  Line line;
  line.string("end", utc_time_text(std::chrono::system_clock::now(), "%Y-%m-%dT%H:%M:%SZ"));
  return write_line(line.finish());
}

bool JournalWriter::cleaned() {
  Line line;
  line.number("cleaned", 1);
  return write_line(line.finish()) && durable();
}

bool JournalWriter::durable() {
  if (!file_.is_open() || !error_.empty()) return false;
  if (!unsynced_) return true;
  if (const int err = file_.sync_data()) {
    error_ = std::strerror(err);
    return false;
  }
  unsynced_ = false;
  last_sync_ns_ = now_ns();
  return true;
}

bool JournalWriter::finish() {
  if (!file_.is_open()) return false;
  // The file ends where its last line does (a killed run leaves zero bytes
  // after it, which readers pass over).
  if (file_size_ > used_ && file_.truncate(used_) == 0) {
    file_size_ = used_;
    unsynced_ = true;
  }
  if (unsynced_) {
    if (const int err = file_.sync_data()) {
      if (error_.empty()) error_ = std::strerror(err);
      return false;
    }
    unsynced_ = false;
    last_sync_ns_ = now_ns();
  }
  return error_.empty();
}

void JournalWriter::discard_if_empty() {
  if (!file_.is_open() || recorded_) return;
  remove_file(path_);  // still locked: no undo can have taken it meanwhile
  release();
}

// ---------------------------------------------------------------------------
// One transfer's lines

JournalTransfer::JournalTransfer(JournalWriter& writer, EntryKind kind, std::string source,
                                 std::string target, std::optional<std::string> link)
    : writer_(writer),
      kind_(kind),
      source_(std::move(source)),
      target_(std::move(target)),
      link_(std::move(link)) {}

bool JournalTransfer::intent(const struct stat& source, const std::string* link,
                             std::string& reason) {
  // A move of a symbolic link places the file it points to as a copy.
  EntryKind kind = kind_;
  if (kind == EntryKind::Move && link) kind = EntryKind::MoveLink;
  std::optional<std::string> text = link_;
  if (link && kind == EntryKind::MoveLink) text = *link;
  number_ = writer_.intent(kind, source_, target_, text, FileStamp::of(source));
  refused_ = !number_;
  if (!number_) {
    reason = "the run journal cannot be written (" + writer_.error() + ")";
    return false;
  }
  return true;
}

void JournalTransfer::temporary(const std::string& path) {
  if (number_) writer_.temporary(*number_, path);
}
void JournalTransfer::copied(const struct stat& copy, const ContentHash& hash) {
  if (number_) writer_.copied(*number_, FileStamp::of(copy, hash));
}
void JournalTransfer::reserving() {
  if (number_) writer_.reserving(*number_);
}
void JournalTransfer::reserved(const struct stat& placeholder) {
  if (number_) writer_.reserved(*number_, FileStamp::of(placeholder));
}
void JournalTransfer::linked(const struct stat& placed, const ContentHash& hash) {
  if (number_) writer_.linked(*number_, FileStamp::of(placed, hash));
}
bool JournalTransfer::removing_source() { return number_ && writer_.durable(); }

bool JournalTransfer::finish(const TransferResult& result) {
  if (!number_) return false;
  if (result.ok()) {
    return writer_.done(*number_, FileStamp::of(result.placed, result.hash),
                        {result.source_kept, result.times_not_kept});
  }
  return writer_.failed(*number_, result.message, result.outcome == TransferOutcome::TargetExists);
}

// ---------------------------------------------------------------------------
// The run's journal

std::vector<std::string> source_folders(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  std::string last;
  for (const auto& p : paths) {
    std::string f = lexically_normal(absolute_path(folder_of(p).empty() ? "." : folder_of(p)));
    if (f == last) continue;
    last = f;
    folders.insert(std::move(f));
  }
  std::vector<std::string> out;
  for (const auto& f : folders) {
    if (!out.empty() && is_within(f, out.back())) continue;
    out.push_back(f);
  }
  return out;
}

namespace {

JournalHeader run_header(const std::string& destination, const SettingsValues& settings,
                         const std::vector<std::string>& sources, const std::string& duplicates) {
  JournalHeader h;
  h.mode = settings.CopyFiles ? "copy" : "move";
  h.destination = destination;
  h.sources = sources;
  h.settings = settings;
  if (!duplicates.empty()) h.duplicates = lexically_normal(absolute_path(duplicates));
  return h;
}

}  // namespace

namespace {

// The folder, once what killed runs left in it half made is gone.
const std::string& cleaned_up(const std::string& folder) {
  clean_after_killed_runs(folder);
  return folder;
}

}  // namespace

RunJournal::RunJournal(const std::string& folder, const std::string& destination,
                       const SettingsValues& settings, const std::vector<std::string>& sources,
                       const std::string& duplicates)
    : writer_(cleaned_up(folder), run_header(destination, settings, sources, duplicates)),
      copy_(settings.CopyFiles) {}

bool RunJournal::making_folder(const std::string& path) { return writer_.folder(path); }

bool RunJournal::pruning_folder(const std::string& path) { return writer_.pruned(path); }

TransferRecorder* RunJournal::transfer(const std::string& source, const std::string& target,
                                       bool copy) {
  // Copying or moving was switched during the run: said before the first
  // transfer of the other kind (a line that cannot be written refuses it).
  if (copy != copy_ && writer_.mode(copy ? "copy" : "move")) copy_ = copy;
  current_.emplace(writer_, copy ? EntryKind::Copy : EntryKind::Move, source, target);
  return &*current_;
}

bool RunJournal::transferred(const TransferResult& result) {
  if (!current_) return true;
  const bool refused = current_->refused();
  if (current_->number()) current_->finish(result);
  current_.reset();
  return !refused;
}

bool RunJournal::finish() {
  if (!broken()) writer_.end();
  const bool ok = writer_.finish();
  writer_.discard_if_empty();
  return ok;
}

// ---------------------------------------------------------------------------
// Killed runs, listings

namespace {

// The last complete line of a journal file, read from its end.
std::string last_line(const std::string& path) {
  auto end = read_file_end(path, 8192);
  if (!end) return {};
  std::string tail = std::move(*end);
  const auto zero = tail.find('\0');
  if (zero != std::string::npos) tail.resize(zero);
  const auto nl = tail.rfind('\n');
  if (nl == std::string::npos) return {};
  tail.resize(nl);
  const auto start = tail.rfind('\n');
  return start == std::string::npos ? tail : tail.substr(start + 1);
}

std::optional<JournalHeader> read_header(const std::string& path);

// Whether the run or undo came to its end. A journal of an older version
// has no end line, and no undo of that time stopped part way.
bool ended(const std::string& path) {
  const std::string line = last_line(path);
  if (line.rfind("{\"end\":", 0) == 0 && checked_body(line)) return true;
  const auto header = read_header(path);
  return header && header->version == 1;
}

// The header line alone, for looking over many journals quickly.
std::optional<JournalHeader> read_header(const std::string& path) {
  auto start = read_file_start(path, 1 << 16);
  if (!start) return std::nullopt;
  std::string head = std::move(*start);
  const auto nl = head.find('\n');
  if (nl == std::string::npos) {
    // A header longer than the first look (a run of many source folders).
    try {
      return read_journal(path).header;
    } catch (const JournalError&) {
      return std::nullopt;
    }
  }
  head.resize(nl);
  const HeaderLine line = parse_header_line(head);
  if (line.kind == HeaderLine::Kind::Neither) return std::nullopt;
  const json& j = line.j;
  if (!j.is_object() || !j.contains("mode")) return std::nullopt;
  try {
    JournalHeader h = header_from(j);
    if (line.kind == HeaderLine::Kind::Legacy) h.version = 1;
    return h;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Whether a transfer of the journal finished or was cut off: the first done
// line ends the search, so a big journal is seldom read to its end. Keys
// stand out: within JSON strings a quote is always escaped.
bool changed_anything(const std::string& path) {
  std::string data;
  try {
    data = read_whole(path);
  } catch (const JournalError&) {
    return false;
  }
  std::size_t intents = 0, failures = 0;
  for (const auto& line : split_lines(data)) {
    if (line.text.find("\"done\":") != std::string_view::npos) return true;
    if (line.text.find("\"intent\":") != std::string_view::npos) ++intents;
    if (line.text.find("\"failed\":") != std::string_view::npos) ++failures;
    if (line.text.find("{\"folder") == 0 || line.text.find("{\"pruned") == 0) return true;
  }
  return intents > failures;
}

// Which runs undos took back, from the journals looked at newest first: an
// undo is seen before the run it names, and counts only while no later undo
// has taken it back in turn. An undo that came to its end took its run
// back; one that stopped part way took it back in part.
class UndoneRuns {
 public:
  // The next older journal: its name, its header and whether it came to its end.
  void see(const std::string& name, const JournalHeader& header, bool ended) {
    if (header.mode != "undo" || header.undoes.empty() || undone(name)) return;
    if (undone(header.undoes)) return;
    if (ended) {
      undone_by_[header.undoes] = name;
    } else {
      partly_by_.try_emplace(header.undoes, name);
    }
  }
  bool undone(const std::string& run) const { return undone_by_.count(run) != 0; }
  // The undo that took the run back, and the newest that took it back in
  // part; empty when there is none.
  std::string undone_by(const std::string& run) const { return found(undone_by_, run); }
  std::string partly_undone_by(const std::string& run) const { return found(partly_by_, run); }

 private:
  static std::string found(const std::map<std::string, std::string>& by, const std::string& run) {
    const auto it = by.find(run);
    return it == by.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> undone_by_, partly_by_;
};

}  // namespace

std::vector<std::string> leftovers(const JournalEntry& e) {
  std::vector<std::string> out;
  if (e.state != JournalEntry::State::Intended) return out;
  const auto found = link_status(e.target);
  struct stat target {};  // zeros when nothing is there
  if (found) target = *found;
  const bool target_there = found && S_ISREG(target.st_mode);
  for (const auto& tmp : e.temporaries) {
    const auto st = link_status(tmp);
    if (!st || !S_ISREG(st->st_mode)) continue;
    // A second name of the file at the target (a link before the first name
    // went), or a copy of a source that is still there.
    const bool second_name =
        target_there && target.st_ino == st->st_ino && target.st_dev == st->st_dev;
    if (second_name || path_exists(e.source)) out.push_back(tmp);
  }
  // The placeholder: recorded as made, or about to be made (the name was
  // free just before, so an empty file there is the one the kill left).
  const bool placeholder = e.reserved.known
                               ? !inode_numbers_stable(e.target) ||
                                     static_cast<std::uint64_t>(target.st_ino) == e.reserved.inode
                               : e.reserving;
  if (placeholder && !e.linked.known && target_there && target.st_size == 0) {
    out.push_back(e.target);
  }
  return out;
}

void clean_after_killed_runs(const std::string& folder) {
  const std::string dir = with_trailing_separator(folder);
  for (const auto& name : journal_names(folder)) {
    const std::string path = dir + name;
    // Journals of older versions name no leftovers; looked over once, a
    // journal ends in its cleaned line.
    if (ended(path) || last_line(path).rfind("{\"cleaned\":", 0) == 0) continue;
    try {
      JournalWriter writer(path);  // busy (a run still going): left alone
      for (const auto& e : read_journal(path).entries) {
        for (const auto& p : leftovers(e)) remove_file(p);
      }
      writer.cleaned();
    } catch (const JournalError&) {
    }
  }
}

std::vector<RunListing> list_runs(const std::string& folder) {
  std::vector<RunListing> runs;
  auto names = journal_names(folder);
  std::reverse(names.begin(), names.end());
  for (const auto& name : names) {
    RunListing r;
    r.name = name;
    r.path = with_trailing_separator(folder) + name;
    r.busy = lock_state(r.path) == LockState::Held;
    try {
      const Journal j = read_journal(r.path);
      r.header = j.header;
      r.ended = j.ended;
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
    } catch (const JournalError& e) {
      r.readable = false;
      r.problem = e.what();
      if (const auto h = read_header(r.path)) r.header = *h;
    }
    runs.push_back(std::move(r));
  }
  UndoneRuns undone;
  for (const auto& r : runs) undone.see(r.name, r.header, r.ended);
  for (auto& r : runs) {
    r.undone_by = undone.undone_by(r.name);
    if (r.undone_by.empty()) r.partly_undone_by = undone.partly_undone_by(r.name);
  }
  return runs;
}

UndoChoice latest_undoable(const std::string& folder) {
  auto names = journal_names(folder);
  std::reverse(names.begin(), names.end());
  const std::string dir = with_trailing_separator(folder);
  UndoneRuns undone;
  for (const auto& name : names) {
    const std::string path = dir + name;
    const auto header = read_header(path);
    if (!header) continue;
    UndoChoice choice;
    choice.run.path = path;
    choice.run.name = name;
    choice.run.header = *header;
    if (lock_state(path) == LockState::Held) {
      // Still going (a run, or an undo of one): nothing older is taken instead.
      choice.kind = UndoChoice::Kind::Busy;
      choice.run.busy = true;
      return choice;
    }
    if (undone.undone(name)) continue;
    if (header->mode == "undo") {
      if (header->undoes.empty()) continue;
      const bool end = ended(path);
      undone.see(name, *header, end);
      // An undo that stopped part way: its run is taken back by finishing it.
      if (end || undone.undone(header->undoes)) continue;
      const std::string run_path = dir + header->undoes;
      const auto run_header = read_header(run_path);
      if (!run_header) continue;
      choice.kind = UndoChoice::Kind::Run;
      choice.run.path = run_path;
      choice.run.name = header->undoes;
      choice.run.header = *run_header;
      choice.run.partly_undone_by = name;
      choice.resumes = true;
      return choice;
    }
    if (!changed_anything(path)) continue;
    choice.kind = UndoChoice::Kind::Run;
    return choice;
  }
  return {};
}

UndoesOf undoes_of(const std::string& folder, const std::string& run_name) {
  auto names = journal_names(folder);
  std::reverse(names.begin(), names.end());
  const std::string dir = with_trailing_separator(folder);
  for (const auto& name : names) {
    const std::string path = dir + name;
    const auto header = read_header(path);
    if (!header || header->mode != "undo" || header->undoes != run_name) continue;
    UndoesOf u;
    (ended(path) ? u.finished : u.partial) = path;
    return u;
  }
  return {};
}

}  // namespace kestrune
