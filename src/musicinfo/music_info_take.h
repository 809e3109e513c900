#pragma once
// The record's fields from one of the readers of Ogg Vorbis, FLAC, Opus and
// MP4 audio, which all fill the same fields: the texts as they are, the year
// text whole, the playing time rounded once, TagFound from the texts.

#include <string>

#include "musicinfo/durations.h"
#include "musicinfo/music_info.h"

namespace kestrune {

template <typename Reader>
bool Tmusicinfo::TakeReader(const Reader& reader, const std::string& year) {
  Bitrate = std::to_string(reader.AverageBitrate());
  SampleRate = std::to_string(reader.SampleRateHz) + " Hz";
  DurationSeconds = whole_seconds(reader.PlayingTime());
  DurationText = duration_text(DurationSeconds);
  Artist = reader.Artist;
  Title = reader.Title;
  Album = reader.Album;
  Comment = reader.Comment;
  Year = year;
  Track = two_digits(reader.Track);
  Genre = reader.Genre;
  TakeAlbumValues(reader.AlbumArtist, reader.Compilation, reader.Disc, reader.DiscTotal);
  TagFound = !Artist.empty() || !Title.empty();
  return TagFound;
}

}  // namespace kestrune
