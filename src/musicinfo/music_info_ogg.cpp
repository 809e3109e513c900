#include <cstdint>
#include <string>

#include "formats/VorbisComment.h"
#include "musicinfo/music_info.h"
#include "musicinfo/music_info_take.h"
#include "platform/numbers.h"

namespace kestrune {

// The Ogg reader's texts are already UTF-8 and are copied as they are; the
// date stays whole (no year check) and the playing time is rounded once.
// An .ogg file whose first stream is Opus or FLAC, not Vorbis, is read by
// those readers, whatever the MoreFormats setting: the file is an Ogg file
// like any other, and its tags are there. With the setting off such a file
// follows this branch's comment rules all the same, so that every .ogg file
// is read alike: the later of two values of a name wins and the track number
// keeps its low 8 bits. With it on, the readers' own rules apply.
bool Tmusicinfo::ReadOGG(const std::string& path) {
  Audio = AudioFound::Yes;
  if (!OggReader.Read(path)) {
    const auto ogg_track = [](const std::string& text) {
      return two_digits(static_cast<std::uint8_t>(vorbiscomment::TrackFromText(text)));
    };
    if (OpusReader.Read(path)) {
      const bool found = TakeReader(OpusReader, OpusReader.Date);
      if (!MoreFormats) Track = ogg_track(OpusReader.TrackText);
      return found;
    }
    const auto repeats =
        MoreFormats ? vorbiscomment::Repeats::FirstWins : vorbiscomment::Repeats::LaterWins;
    if (FLACReader.Read(path, repeats) && FLACReader.Ogg) {
      const bool found = TakeReader(FLACReader, FLACReader.Date);
      if (!MoreFormats) Track = ogg_track(FLACReader.TrackText);
      return found;
    }
    FLACReader.Reset();
    Audio = AudioFound::NoOggStream;
  }
  return TakeReader(OggReader, OggReader.Date);
}

}  // namespace kestrune
