#include "sorting/name_compare.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/dir_search.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrune {
namespace {

struct CaseFold {
  char32_t from, to;
};
struct Decomposition {
  char32_t from;
  char32_t to[4];  // base and marks, zero-padded
};
struct CombiningClass {
  char32_t mark;
  unsigned char ccc;
};

#include "sorting/name_tables.inc"

// A byte that is not part of valid UTF-8 becomes a value above every
// character, so it matches only itself.
constexpr char32_t kStrayByte = 0x110000;

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = utf8_char_at(s, i);
    if (c.length <= 0) {
      out.push_back(kStrayByte + static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    out.push_back(c.code);
    i += static_cast<std::size_t>(c.length);
  }
  return out;
}

// Back to bytes, for keys that hash and compare as strings: characters as
// UTF-8, a stray byte as 0xFF and itself (0xFF never occurs in UTF-8).
std::string encode(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (c >= kStrayByte) {
      out += '\xFF';
      out += static_cast<char>(c - kStrayByte);
    } else {
      append_code_point(out, c);
    }
  }
  return out;
}

template <typename Table>
auto find_in(const Table& table, char32_t c) -> decltype(&table[0]) {
  const auto it =
      std::lower_bound(table.begin(), table.end(), c,
                       [](const auto& entry, char32_t key) { return entry.from < key; });
  return it != table.end() && it->from == c ? &*it : nullptr;
}

char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const CaseFold* f = find_in(kCaseFolds, c);
  return f ? f->to : c;
}

unsigned char combining_class(char32_t c) {
  const auto it =
      std::lower_bound(kCombiningClasses.begin(), kCombiningClasses.end(), c,
                       [](const CombiningClass& entry, char32_t key) { return entry.mark < key; });
  return it != kCombiningClasses.end() && it->mark == c ? it->ccc : 0;
}

// Hangul syllables decompose by arithmetic into their letters.
constexpr char32_t kHangulFirst = 0xAC00, kHangulLast = 0xD7A3;
constexpr char32_t kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr char32_t kVowelCount = 21, kTrailCount = 28;

// The canonical decomposition (NFD) of the text, as far as the tables reach:
// precomposed letters split into base and marks, marks after a base in the
// order of their combining classes.
std::u32string decompose(const std::u32string& text) {
  std::u32string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char32_t c : text) {
    if (c >= kHangulFirst && c <= kHangulLast) {
      const char32_t index = c - kHangulFirst;
      out.push_back(kLeadBase + index / (kVowelCount * kTrailCount));
      out.push_back(kVowelBase + (index % (kVowelCount * kTrailCount)) / kTrailCount);
      if (index % kTrailCount != 0) out.push_back(kTrailBase + index % kTrailCount);
    } else if (const Decomposition* d = c >= 0xC0 ? find_in(kDecompositions, c) : nullptr) {
      for (const char32_t part : d->to) {
        if (part != 0) out.push_back(part);
      }
    } else {
      out.push_back(c);
    }
  }
  // Marks typed in another order mean the same: sort each run by class.
  for (std::size_t i = 0; i < out.size();) {
    if (combining_class(out[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < out.size() && combining_class(out[end]) != 0) ++end;
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(i),
                     out.begin() + static_cast<std::ptrdiff_t>(end), [](char32_t a, char32_t b) {
                       return combining_class(a) < combining_class(b);
                     });
    i = end;
  }
  return out;
}

// The name with the case of its ASCII letters swapped; empty when it has none.
std::string swap_case(std::string_view name) {
  std::string out(name);
  bool changed = false;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      changed = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      changed = true;
    }
  }
  return changed ? out : std::string();
}

// Looks `name` up in `folder` (whose entries are `listing`) under its swapped
// case; nullopt when that cannot tell.
std::optional<NameCase> probe(const std::string& folder, const std::string& name,
                              const std::vector<DirEntry>& listing, dev_t device) {
  const std::string swapped = swap_case(name);
  if (swapped.empty()) return std::nullopt;
  const auto entry = link_status(folder + name);
  if (!entry || entry->st_dev != device) {
    return std::nullopt;  // gone meanwhile, or another file system mounted here
  }
  const auto other = link_status(folder + swapped);
  if (!other) return NameCase::Sensitive;
  if (other->st_dev == entry->st_dev && other->st_ino == entry->st_ino)
    return NameCase::Insensitive;
  const bool listed = std::any_of(listing.begin(), listing.end(),
                                  [&](const DirEntry& e) { return e.name == swapped; });
  return listed ? NameCase::Sensitive : NameCase::Insensitive;
}

// A name of ASCII characters alone (most names) needs neither decoding nor the
// tables: its key is the name in small letters. nullopt for any other name.
std::optional<std::string> ascii_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return key;
}

}  // namespace

std::string case_key(std::string_view name) {
  if (auto ascii = ascii_key(name)) return std::move(*ascii);
  std::u32string key = decode(name);
  for (char32_t& c : key) c = fold(c);
  return encode(key);
}

std::string form_and_case_key(std::string_view name) {
  if (auto ascii = ascii_key(name)) return std::move(*ascii);
  std::u32string key = decompose(decode(name));
  for (char32_t& c : key) c = fold(c);
  return encode(key);
}

NameCase folder_name_case(const std::string& folder) {
  const std::string dir = with_trailing_separator(folder);
  const auto st = dir.empty() ? std::nullopt : file_status(dir);
  if (!st || !S_ISDIR(st->st_mode)) return NameCase::Unknown;
  std::vector<DirEntry> listing;
  if (list_directory(dir, listing)) {
    for (const DirEntry& e : listing) {
      if (const auto found = probe(dir, e.name, listing, st->st_dev)) return *found;
    }
  }
  // Nothing inside to compare: the folder's own name, looked up in its parent,
  // tells as long as the parent lies on the same file system.
  const std::string self = dir.substr(0, dir.size() - 1);
  const std::string parent(folder_of(self));
  const std::string own(file_name_of(self));
  if (parent.empty() || own.empty()) return NameCase::Unknown;
  const auto up = file_status(parent);
  if (!up || up->st_dev != st->st_dev) return NameCase::Unknown;
  std::vector<DirEntry> siblings;
  if (!list_directory(parent, siblings)) return NameCase::Unknown;
  return probe(parent, own, siblings, st->st_dev).value_or(NameCase::Unknown);
}

}  // namespace kestrune
