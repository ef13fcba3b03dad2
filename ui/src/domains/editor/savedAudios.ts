// The user's saved audios, read once and replaced by every "audios://changed".
import { invoke } from "../../core/bridge";
import { coreStore, useStore } from "../../core/store";
import type { SavedAudio } from "./audioTracks";

export interface SavedAudiosState {
  audios: SavedAudio[];
  path: string;
}

const NONE: SavedAudiosState = { audios: [], path: "" };

export const savedAudiosStore = coreStore<SavedAudiosState, SavedAudio[]>({
  read: () =>
    Promise.all([invoke<SavedAudio[]>("list_audios"), invoke<string>("get_audios_path")]).then(([audios, path]) => ({
      audios: Array.isArray(audios) ? audios : [],
      path: typeof path === "string" ? path : "",
    })),
  event: "audios://changed",
  fromEvent: (audios, current) => ({ ...current, audios: Array.isArray(audios) ? audios : [] }),
  initial: NONE,
  outside: NONE,
  failure: "list_audios failed",
});

export const useSavedAudios = (): SavedAudiosState => useStore(savedAudiosStore);

/** The file of a saved audio as a path under the audios folder. */
export const savedAudioPath = (folder: string, file: string): string => `${folder.replace(/[\\/]+$/, "")}/${file}`;
