/*
 * Serves the interface's audio commands on top of AudiosState and the audios folder. Handlers with
 * arguments take them as a small struct, work through the shared upload helpers and answer with
 * JSON or a Portuguese error text. Saving writes the decoded file first, measures it, and only
 * then inserts the record, because the record carries the stored file's name and length. Later
 * changes find their record by id, and the table at the end ties command names and argument keys
 * to handlers.
 */
#include "audios/commands.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "audios/duration.h"
#include "audios/folder.h"
#include "audios/saved_audio.h"
#include "base/utf8.h"
#include "library/naming.h"
#include "uploads/upload_list.h"
#include "uploads/uploaded_file.h"

namespace qv::audios {

namespace {

// Built once on the first call and returned by reference. C++ guards the initialisation of a local
// static, which matters because save_audio runs on the worker pool and two saves may get here
// together.
const uploads::UploadTexts& audio_upload_texts() {
    static const uploads::UploadTexts texts{
        "Extensão do áudio vazia", "Extensão do áudio inválida",        "Erro ao decodificar áudio: ",
        "Arquivo de áudio vazio",  "Erro ao salvar arquivo do áudio: ",
    };
    return texts;
}

struct SaveArgs {
    std::string name;
    std::string ext;
    std::optional<float> volume;
    std::optional<std::vector<SavedAudioRange>> ranges;
    std::optional<std::string> accent_color;
    std::string base64_data;
};

struct FileArgs {
    std::string file;
};

struct IdArgs {
    std::string id;
};

struct RenameArgs {
    std::string id;
    std::string new_name;
};

// An absent optional means "leave as it is": an id with only volume 0.5 changes the volume and
// nothing else.
struct UpdateArgs {
    std::string id;
    std::optional<std::string> name;
    std::optional<float> volume;
    std::optional<std::vector<SavedAudioRange>> ranges;
    std::optional<std::string> accent_color;
};

constexpr const char* kNotFound = "Áudio não encontrado";

Result<Json> list_audios(CommandContext& context) {
    return records::write_json(context.state<AudiosState>().snapshot());
}

Result<Json> get_audios_path(CommandContext&) {
    return Json(path_text_lossy(TRY(ensure_audios_dir())));
}

// An absolute path is answered wherever it lies (an edit's staged audio); a plain name only from the
// audios folder.
Result<Json> audio_file_path(CommandContext&, const FileArgs& args) {
    const std::string file = trim_white_space(args.file);
    if (file.empty()) return error("Nome de arquivo vazio");
    std::filesystem::path path;
    if (file.starts_with('/')) {
        path = file;
    } else {
        // A name with a separator, such as "sub/a.mp3", is refused here. ".." holds none and gets
        // past, but it names a directory, so the regular-file check below turns it away.
        if (file.find_first_of("/\\") != std::string::npos) return error("Nome de arquivo inválido");
        path = TRY(audios_dir()) / file;
    }
    std::error_code ignored;
    // The error_code overload does not throw: a path that cannot be examined counts as not found.
    if (!std::filesystem::is_regular_file(path, ignored)) return error("Áudio não encontrado: " + file);
    return Json(path_text_lossy(path));
}

// Runs on the worker pool: decoding, writing and the probe all take longer than a frame.
Result<Json> save_audio(CommandContext& context, const SaveArgs& args) {
    // Checked before anything is stored, so a blank name leaves no file behind.
    std::string name = TRY(uploads::trimmed_name(args.name, "Nome do áudio vazio"));
    auto stored = TRY(
        uploads::store_uploaded_file(ensure_audios_dir, args.ext, args.base64_data, audio_upload_texts()));
    std::optional<double> duration;
    // Measuring is optional: if the folder cannot be resolved or the probe gives nothing, the
    // audio is still saved and its length is written as null. It must come before the record is
    // built, which moves stored.file_name away.
    if (auto folder = audios_dir()) duration = probe_audio_duration(*folder / stored.file_name);
    // Filled by position, so the order must follow SavedAudio's declaration; swapping two of the
    // strings would still compile. The ranges go in as given: an empty list is kept here, while
    // update_audio turns one into an absent key.
    SavedAudio audio{std::move(stored.id),
                     std::move(name),
                     std::move(stored.file_name),
                     library::now_rfc3339(),
                     duration,
                     args.volume,
                     args.ranges,
                     args.accent_color};
    TRY(uploads::insert_first(context.state<AudiosState>(), audio));
    return records::write_json(audio);
}

// Passes audios_dir rather than ensure_audios_dir, so resolving the folder for a delete creates
// nothing.
Result<Json> delete_audio(CommandContext& context, const IdArgs& args) {
    TRY(uploads::delete_upload(context.state<AudiosState>(), args.id, audios_dir));
    return Json(nullptr);
}

Result<Json> rename_audio(CommandContext& context, const RenameArgs& args) {
    TRY(uploads::rename_upload(context.state<AudiosState>(), args.id, args.new_name, kNotFound));
    return Json(nullptr);
}

// An unknown id is refused before the name is looked at; a refused name changes nothing at all. An empty
// list of ranges or an empty colour removes the key.
Result<Json> update_audio(CommandContext& context, const UpdateArgs& args) {
    // Holds a copy of the changed record, taken inside the callback, so the answer does not point
    // into the store's list. Dereferencing it at the end relies on TRY having already returned on
    // every error.
    std::optional<SavedAudio> changed;
    TRY(uploads::change_uploads(context.state<AudiosState>(),
                                [&](std::vector<SavedAudio>& list) -> Result<void> {
                                    SavedAudio* audio = uploads::find_upload(list, args.id);
                                    if (!audio) return error(kNotFound);
                                    // The name is the only field that can be refused, so it goes
                                    // first: on failure the callback returns before any field has
                                    // been assigned.
                                    if (args.name)
                                        audio->name = TRY(uploads::trimmed_name(*args.name, "Nome vazio"));
                                    // A volume can be replaced but not removed here, since no
                                    // value stands for "none" as the empty list and empty colour
                                    // do below.
                                    if (args.volume) audio->volume = args.volume;
                                    if (args.ranges) {
                                        if (args.ranges->empty())
                                            audio->ranges.reset();
                                        else
                                            audio->ranges = args.ranges;
                                    }
                                    if (args.accent_color) {
                                        if (args.accent_color->empty())
                                            audio->accent_color.reset();
                                        else
                                            audio->accent_color = args.accent_color;
                                    }
                                    changed = *audio;
                                    return {};
                                }));
    return records::write_json(*changed);
}

}  // namespace

// The quoted keys are what the interface sends, in camelCase, and each is bound to a struct
// member: "newName" fills new_name. Renaming a key breaks its callers even though the code still
// compiles.
std::vector<CommandDef> audio_commands() {
    using K = CommandKind;
    using S = SaveArgs;
    using U = UpdateArgs;
    return {
        command("list_audios", K::Sync, list_audios),
        command("get_audios_path", K::Sync, get_audios_path),
        command<FileArgs>("audio_file_path", K::Sync, audio_file_path, arg("file", &FileArgs::file)),
        command<S>("save_audio", K::Async, save_audio, arg("name", &S::name), arg("ext", &S::ext),
                   arg("volume", &S::volume), arg("ranges", &S::ranges), arg("accentColor", &S::accent_color),
                   arg("base64Data", &S::base64_data)),
        command<IdArgs>("delete_audio", K::Sync, delete_audio, arg("id", &IdArgs::id)),
        command<RenameArgs>("rename_audio", K::Sync, rename_audio, arg("id", &RenameArgs::id),
                            arg("newName", &RenameArgs::new_name)),
        command<U>("update_audio", K::Sync, update_audio, arg("id", &U::id), arg("name", &U::name),
                   arg("volume", &U::volume), arg("ranges", &U::ranges),
                   arg("accentColor", &U::accent_color)),
    };
}

}  // namespace qv::audios
