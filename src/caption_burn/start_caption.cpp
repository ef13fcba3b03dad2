/*
 * Turns a caption request into a queued edit item. start_caption checks the request, creates a job
 * folder, lets store_font and store_pictures fill it while they adjust a copy of the caption job,
 * then adds the item that carries that copy. The files are written before the item is added, so
 * whoever picks the item up finds its folder filled. A font that cannot be stored does not stop
 * the request.
 */
#include "caption_burn/start_caption.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "caption_burn/font_face.h"
#include "editor/attach.h"
#include "editor/file_bytes.h"
#include "editor/overlay_pass.h"
#include "library/library_state.h"
#include "library/naming.h"
#include "library/operations.h"
#include "settings/paths.h"

namespace qv::caption_burn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxExtension = 10;

std::optional<std::string> decoded(std::string_view base64) {
    auto bytes = decode_base64_strict(trim_white_space(base64));
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

// The uploaded font written as font.{ext}; the job's fontName follows what was written.
void store_font(const StartCaptionArgs& args, const fs::path& job_dir, CaptionJob& job) {
    // Bytes and extension are needed together. Each early return in this function leaves
    // job.font_name as the request had it.
    if (!args.font_b64 || !args.font_ext) return;
    // Base64 holds three bytes in four characters: a text this long cannot be a font we keep.
    if (args.font_b64->size() / 4 * 3 > kMaxFontBytes + 3) return;
    const auto ext = font_extension(*args.font_ext);
    if (!ext) return;
    const auto data = decoded(*args.font_b64);
    // The exact limit is applied to the decoded bytes, because the estimate above is a little
    // generous: 89478488 characters count as 67108866 bytes there and pass, yet with one padding
    // sign they decode to 67108865, one over the limit, and stop here.
    if (!data || data->empty() || data->size() > kMaxFontBytes) return;
    if (editor::write_file_bytes(job_dir / ("font." + *ext), *data, false) != 0) return;
    const std::string given = args.font_name ? trim_white_space(*args.font_name) : std::string();
    // A name of nothing but white space counts as none given, and the family name is then read
    // from the font itself.
    job.font_name = !given.empty() ? std::optional<std::string>(given) : font_family_name(*data);
}

// Without new pictures the job keeps its own frames and a blank picture is ignored. With them, the
// job's list is replaced by what write_caption_pictures returns, which is why start_caption checks
// the job's own names only when no pictures came.
void store_pictures(const StartCaptionArgs& args, const fs::path& job_dir, CaptionJob& job) {
    if (!args.frames) return;
    if (args.blank) {
        // A blank picture that does not decode or cannot be written is passed over; the frames are
        // still stored.
        if (auto blank = decoded(*args.blank))
            (void)editor::write_file_bytes(job_dir / "cap_blank.png", *blank, false);
    }
    job.frames = editor::write_caption_pictures(*args.frames, job_dir);
}

}  // namespace

// For example " .TTF " gives "ttf", while "tar.gz" is refused for its inner dot and "..." because
// nothing is left.
std::optional<std::string> font_extension(std::string_view ext) {
    std::string text = trim_white_space(ext);
    // npos here means the text is empty or all dots, so the whole of it is erased.
    text.erase(0,
               text.find_first_not_of('.') == std::string::npos ? text.size() : text.find_first_not_of('.'));
    text = ascii_lowercase(text);
    if (text.empty() || text.size() > kMaxExtension) return std::nullopt;
    // The result goes into a file name in store_font; letters and digits alone keep separators and
    // further dots out of it.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    if (!plain) return std::nullopt;
    return text;
}

Result<std::string> start_caption(ManagedStates& states, const StartCaptionArgs& args) {
    const std::string title = trim_white_space(args.title);
    if (title.empty()) return error("Título vazio");
    const std::string source_rel = trim_white_space(args.job.source_rel);
    if (source_rel.empty()) return error("Fonte da legenda vazia");
    if (args.job.segments.empty()) return error("Transcrição vazia");
    // Pictures kept from the job itself are read and removed by the burn in its job folder: each must be
    // a plain name there.
    if (!args.frames)
        for (const CaptionFrameRef& frame : args.job.frames)
            if (!editor::is_job_file_name(frame.file))
                return error("Nome de imagem da legenda inválido: " + utf8_lossy(frame.file));

    const fs::path content = TRY(settings::ensure_content_dir());
    const fs::path source = TRY(library::resolve_library_path(states, source_rel));
    // With an error code exists does not throw: a path that cannot be examined reads as missing
    // and gets the same message.
    std::error_code failure;
    if (!fs::exists(source, failure)) return error("Fonte não encontrada: " + source_rel);

    // Created exclusively: two captions of one title never share a folder.
    const std::string folder = TRY(library::create_item_job_folder(states.get<LibraryState>(), content,
                                                                   library::sanitize_file_name(title),
                                                                   "Erro ao criar pasta da legenda"));
    const fs::path job_dir = content / folder;
    CaptionJob job = args.job;
    store_font(args, job_dir, job);
    store_pictures(args, job_dir, job);

    library::LibraryItem item = library::queued_job_item(folder, library::ItemType::Edit);
    item.caption_job = std::move(job);
    LibraryState& library = states.get<LibraryState>();
    // Copied first, because the item is moved into the library on the next line.
    const std::string id = item.id;
    TRY(library::add_library_item(library, std::move(item), title));
    // Notified after the item is in the library, so a woken waiter can find it.
    library.wake.notify();
    return id;
}

std::vector<CommandDef> caption_burn_commands() {
    using A = StartCaptionArgs;
    auto start = [](CommandContext& context, const A& args) { return start_caption(context.states, args); };
    // Decoding a font and many pictures can outlast a frame: it runs on the worker pool.
    return {
        command<A>("start_caption", CommandKind::Async, start, arg("title", &A::title), arg("job", &A::job),
                   arg("fontB64", &A::font_b64), arg("fontExt", &A::font_ext), arg("fontName", &A::font_name),
                   arg("frames", &A::frames), arg("blank", &A::blank)),
    };
}

}  // namespace qv::caption_burn
