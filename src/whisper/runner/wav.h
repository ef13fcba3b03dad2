#pragma once
// The samples of the 16-bit mono WAV that the extraction wrote, for the word aligner.
#include <filesystem>
#include <vector>

namespace qv::whisper {

// The "data" chunk's 16-bit little-endian samples over 32768. The RIFF chunks are walked, so a title
// or other tag in a chunk before "data" (ffmpeg writes one into "LIST") is never read as sound; a
// file that is not RIFF is searched for its first "data". Nothing when the file cannot be read or
// has no "data". Blocking.
std::vector<float> read_wav_samples(const std::filesystem::path& wav);

}  // namespace qv::whisper
