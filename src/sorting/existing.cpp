#include "sorting/existing.h"

#include <optional>

#include "formats/AudioHash.h"
#include "platform/file_ops.h"

namespace kestrune {
namespace {

// A regular file (following links) this process can open for reading.
std::optional<struct stat> openable_file(const std::string& path) {
  auto st = file_status(path);
  if (!st || !S_ISREG(st->st_mode) || try_open_for_reading(path) != 0) return std::nullopt;
  return st;
}

}  // namespace

const char* existing_word(Existing e) {
  switch (e) {
    case Existing::Identical:
      return "identical";
    case Existing::SameAudio:
      return "same_audio";
    case Existing::Different:
      return "different";
    case Existing::Unknown:
      break;
  }
  return nullptr;
}

Existing compare_existing(const std::string& source, const std::string& target) {
  const auto s = openable_file(source);
  if (!s) return Existing::Unknown;
  const auto there = file_status(target);
  if (!there) {
    // A link to nothing is no file of this song; a name that cannot be
    // looked at may be one.
    const auto link = link_status(target);
    return link && S_ISLNK(link->st_mode) ? Existing::Different : Existing::Unknown;
  }
  if (!S_ISREG(there->st_mode)) return Existing::Different;
  const auto t = openable_file(target);
  if (!t) return Existing::Unknown;
  if (s->st_size == t->st_size && same_contents(source, target)) return Existing::Identical;
  // Re-tagged copies differ in size as a rule: the audio lengths, found
  // from the headers, settle most pairs before any audio is read.
  const auto source_audio = audio_length(source);
  if (!source_audio) return Existing::Different;
  const auto target_audio = audio_length(target);
  if (!target_audio || *source_audio != *target_audio) return Existing::Different;
  const auto a = audio_hash(source);
  const auto b = audio_hash(target);
  if (!a || !b) return Existing::Unknown;
  return *a == *b ? Existing::SameAudio : Existing::Different;
}

}  // namespace kestrune
