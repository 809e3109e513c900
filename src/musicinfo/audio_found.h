#pragma once
// What the readers found of the sound itself. A file that is not audio (an
// empty file, a text file named .mp3) is still sorted, but the hosts say so.

namespace kestrune {

enum class AudioFound {
  Yes,
  NoReader,      // the path's ending takes no branch
  NoMpegFrame,   // the analyser found no frame
  NoOggStream,   // no Vorbis, Opus or FLAC stream in Ogg pages
  NoAsfHeader,   // no ASF header object
  NoWaveHeader,  // no RIFF/WAVE header with a format chunk
  NoFlacStream,  // no STREAMINFO
  NoOpusStream,  // no OpusHead
  NoMp4Audio,    // no sound track
};

}  // namespace kestrune
