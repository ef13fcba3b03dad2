#pragma once
// Turns the error output of a failed ffmpeg run into one short message for the user: the decisive
// error line with the lines just before it from the same component, or, when a hardware encoder
// failed to start, an advice text naming the vendor.
#include <optional>
#include <string>
#include <string_view>

namespace qv::tools {

// Never fails; an empty output gives "ffmpeg não retornou nenhuma saída.".
std::string classify_ffmpeg_error(std::string_view output);

// Walks the lines of an output (split at "\n"), skipping indented lines, the "Input #", "Output #",
// "Stream mapping:" and "Press [q]" lines and blank lines.
class FfmpegLineWalker {
  public:
    explicit FfmpegLineWalker(std::string_view output) : m_rest(output) {}
    // The next meaningful line, trimmed; none at the end.
    std::optional<std::string_view> next_meaningful_ffmpeg_line();

  private:
    std::string_view m_rest;
    bool m_done = false;
};

// The lower-cased name in the line's first "[...]" tag before " @ "; empty when there is no tag.
std::string ffmpeg_line_component(std::string_view line);
// "[h264_nvenc @ 0x55d0] x" becomes "[h264_nvenc] x", for every tag of the line.
std::string strip_ffmpeg_addresses(std::string_view line);
// The message part: trimmed, every leading "[...]" tag removed.
std::string strip_ffmpeg_tags(std::string_view line);

}  // namespace qv::tools
