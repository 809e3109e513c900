#pragma once
// What a file already at a target holds, beside the file headed there: the
// same bytes, the same recording with other tags (the audio bytes alone are
// the same, see formats/AudioHash.h), or something else.

#include <string>

namespace kestrune {

enum class Existing {
  Unknown,    // not looked at, or one of the two could not be read
  Identical,  // the same bytes
  SameAudio,  // the same audio, other tags
  Different,  // another file (or not a file at all)
};

// "identical", "same_audio", "different"; nullptr for Unknown.
const char* existing_word(Existing e);

// Compares the source with what stands at the target: sizes first, then the
// bytes; where they differ, the audio lengths, then the audio hashes. Reads
// both files only as far as that takes. A target that is not a regular file
// (a folder, a link to nothing) is Different; a file that cannot be read
// gives Unknown.
Existing compare_existing(const std::string& source, const std::string& target);

}  // namespace kestrune

namespace kestrune {

// What a move run did about a source whose target holds the same recording,
// with a folder for such files (aside.h).
enum class AsideState {
  None,    // nothing: not asked for, or the target holds another file
  Moved,   // the source is in the folder now
  Taken,   // a file of that name is in the folder already: the source stays
  Failed,  // the move failed (see message): the source stays
};

struct AsideResult {
  AsideState state = AsideState::None;
  std::string path;     // where the source goes in the folder
  std::string message;  // the system's reason, when it gave one
};

}  // namespace kestrune
