/*
 * Binds the audio record store to its file, label and event.
 */
#include "audios/saved_audio.h"

#include "settings/paths.h"

namespace qv::audios {

AudiosState::AudiosState()
    : RecordStore("audios.json", "áudios", "audios://changed", settings::in_data_root()) {}

}  // namespace qv::audios
