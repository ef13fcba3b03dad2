// The stand-in core's part for the editor's saved audios, staged files, chat
// box designs and the chat frames attached to a queued edit.
import type { SavedAudio } from "../domains/editor/audioTracks";

type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;

/** What the editor asks of the core as it opens, answered with no saved presets or overlays. */
export const EDITOR_OPEN_HANDLERS = {
  list_keyframe_presets: () => [],
  list_overlays: () => [],
  get_overlays_path: () => "/data/overlays",
};

export interface StagedFile {
  scope: string;
  ext: string;
  path: string;
  /** Length of the base64 text received. */
  size: number;
}

export interface EditorStandInState {
  audios: SavedAudio[];
  audiosPath: string;
  /** The length `save_audio` "probes" for a new audio; none when null. */
  audioProbeSeconds: number | null;
  staged: StagedFile[];
  chatBoxPresets: Record<string, unknown>;
  /** Edit id → the boxes `attach_editor_chat` received. */
  attachedChat: Record<string, unknown[]>;
}

export function defaultEditorState(): EditorStandInState {
  return { audios: [], audiosPath: "/data/audios", audioProbeSeconds: null, staged: [], chatBoxPresets: {}, attachedChat: {} };
}

export const EDITOR_REQUIRED_KEYS: Record<string, string[]> = {
  save_audio: ["name", "ext", "volume", "ranges", "accentColor", "base64Data"],
  update_audio: ["id", "name", "volume", "ranges", "accentColor"],
  stage_editor_file: ["scope", "ext", "base64Data"],
  save_chat_box_preset: ["name", "style"],
  delete_chat_box_preset: ["name"],
  attach_editor_chat: ["id", "boxes"],
};

export function editorCommands(state: EditorStandInState, fire: Fire): Record<string, (args: Args) => unknown> {
  let next = 0;
  const changed = () => fire("audios://changed", state.audios);
  return {
    list_audios: () => state.audios,
    get_audios_path: () => state.audiosPath,
    save_audio: ({ name, ext, volume, ranges, accentColor, base64Data }) => {
      if (String(name).trim() === "") throw "Nome do áudio vazio";
      if (String(base64Data) === "") throw "Arquivo de áudio vazio";
      next += 1;
      const id = `00000000-0000-4000-8000-${String(next).padStart(12, "0")}`;
      const audio: SavedAudio = {
        id,
        name: String(name).trim(),
        file: `${id}.${String(ext).toLowerCase()}`,
        createdAt: "2026-01-01T00:00:00+00:00",
        durationSeconds: state.audioProbeSeconds,
        ...(typeof volume === "number" ? { volume } : {}),
        ...(Array.isArray(ranges) ? { ranges: ranges as SavedAudio["ranges"] } : {}),
        ...(typeof accentColor === "string" ? { accentColor } : {}),
      };
      state.audios = [audio, ...state.audios];
      changed();
      return audio;
    },
    update_audio: ({ id, name, volume, ranges, accentColor }) => {
      const found = state.audios.find((audio) => audio.id === id);
      if (!found) throw "Áudio não encontrado";
      state.audios = state.audios.map((audio) =>
        audio.id !== id
          ? audio
          : {
              ...audio,
              ...(typeof name === "string" ? { name } : {}),
              ...(typeof volume === "number" ? { volume } : {}),
              ...(ranges !== null && ranges !== undefined ? { ranges: ranges as SavedAudio["ranges"] } : {}),
              ...(typeof accentColor === "string" ? { accentColor } : {}),
            },
      );
      changed();
      return null;
    },
    stage_editor_file: ({ scope, ext, base64Data }) => {
      const path = `/data/editor_staging/${scope}-${state.staged.length + 1}.${String(ext)}`;
      state.staged.push({ scope: String(scope), ext: String(ext), path, size: String(base64Data).length });
      return path;
    },
    get_chat_box_presets: () => state.chatBoxPresets,
    save_chat_box_preset: ({ name, style }) => {
      const key = String(name).trim();
      if (key === "") throw "Nome do design vazio";
      state.chatBoxPresets = { ...state.chatBoxPresets, [key]: style };
      return null;
    },
    delete_chat_box_preset: ({ name }) => {
      const { [String(name)]: _gone, ...rest } = state.chatBoxPresets;
      state.chatBoxPresets = rest;
      return null;
    },
    attach_editor_chat: ({ id, boxes }) => {
      state.attachedChat = { ...state.attachedChat, [String(id)]: boxes as unknown[] };
      return null;
    },
  };
}
