#include "sorting/existing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/AudioHash.h"
#include "platform/file_ops.h"

namespace kestrune {
namespace {

// A regular file (following links) this process can open for reading.
bool openable_file(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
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
  struct stat s {
  }, t{};
  if (!openable_file(source, s)) return Existing::Unknown;
  if (::stat(target.c_str(), &t) != 0) {
    // A link to nothing is no file of this song; a name that cannot be
    // looked at may be one.
    struct stat link {};
    return ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? Existing::Different
                                                                        : Existing::Unknown;
  }
  if (!S_ISREG(t.st_mode)) return Existing::Different;
  if (!openable_file(target, t)) return Existing::Unknown;
  if (s.st_size == t.st_size && same_contents(source, target)) return Existing::Identical;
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
