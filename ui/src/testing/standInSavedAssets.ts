// The stand-in core's part for saved assets, overlays and the preset lists the
// automation cards draw on: the lists, their folders, saves with their change
// events, and the looks, transitions, caption and chat box designs.
import type { SavedAsset } from "../domains/automations/savedSources";
import type { SavedOverlay } from "../domains/editor/presets";

type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;

export interface SavedAssetsStandInState {
  /** As "assets.json" and the overlays list hold them; saves add to them. */
  savedAssets: SavedAsset[];
  savedOverlays: SavedOverlay[];
  /** The saved looks and transitions, caption designs and chat box designs (a map keyed by name). */
  regionPresets: { grades: unknown[]; transitions: unknown[]; moves: unknown[] };
  captionPresets: unknown[];
  chatBoxPresets: Record<string, unknown>;
}

export const defaultSavedAssetsState = (): SavedAssetsStandInState => ({
  savedAssets: [],
  savedOverlays: [],
  regionPresets: { grades: [], transitions: [], moves: [] },
  captionPresets: [],
  chatBoxPresets: {},
});

export const SAVED_ASSETS_REQUIRED_KEYS: Record<string, string[]> = {
  save_asset: ["name", "ext", "base64Data"],
  save_overlay: ["name", "ext", "base64Data"],
  rename_asset: ["id", "newName"],
  rename_grade_preset: ["id", "newName"],
  rename_transition_preset: ["id", "newName"],
  rename_zoom_move: ["id", "newName"],
};

// The core's rename of a saved look, transition or move: trimmed, refused when empty or gone.
function renamePreset(list: unknown[], id: unknown, newName: unknown, notFound: string): null {
  const name = typeof newName === "string" ? newName.trim() : "";
  if (name === "") throw "Nome vazio";
  const preset = list.find((p) => (p as { id?: unknown }).id === id) as { name: string } | undefined;
  if (!preset) throw notFound;
  preset.name = name;
  return null;
}

export function savedAssetsCommands(state: SavedAssetsStandInState, fire: Fire): Record<string, (args: Args) => unknown> {
  return {
    list_assets: () => structuredClone(state.savedAssets),
    get_assets_path: () => "/data/assets",
    save_asset: ({ name, ext, kind, width, height, base64Data }) => {
      if (typeof name !== "string" || name.trim() === "") throw "Nome do asset vazio";
      if (typeof base64Data !== "string" || base64Data === "") throw "Arquivo vazio";
      const id = `asset-${state.savedAssets.length + 1}`;
      const asset: SavedAsset = {
        id,
        name,
        file: `${id}.${String(ext)}`,
        kind: (kind ?? (ext === "gif" ? "gif" : "image")) as SavedAsset["kind"],
        width: typeof width === "number" ? width : null,
        height: typeof height === "number" ? height : null,
      };
      state.savedAssets.push(asset);
      fire("assets://changed", structuredClone(state.savedAssets));
      return structuredClone(asset);
    },
    rename_asset: ({ id, newName }) => {
      const name = typeof newName === "string" ? newName.trim() : "";
      if (name === "") throw "Nome vazio";
      const asset = state.savedAssets.find((a) => a.id === id);
      if (!asset) throw "Asset não encontrado";
      asset.name = name;
      fire("assets://changed", structuredClone(state.savedAssets));
      return null;
    },
    list_overlays: () => structuredClone(state.savedOverlays),
    get_overlays_path: () => "/data/overlays",
    save_overlay: ({ name, ext }) => {
      if (typeof name !== "string" || name.trim() === "") throw "Nome da sobreposição vazio";
      const id = `overlay-${state.savedOverlays.length + 1}`;
      const overlay: SavedOverlay = { id, name, file: `${id}.${String(ext)}`, kind: ext === "gif" ? "gif" : "image" };
      state.savedOverlays.push(overlay);
      fire("overlays://changed", structuredClone(state.savedOverlays));
      return structuredClone(overlay);
    },
    list_region_presets: () => structuredClone(state.regionPresets),
    rename_grade_preset: ({ id, newName }) => renamePreset(state.regionPresets.grades, id, newName, "Preset não encontrado"),
    rename_transition_preset: ({ id, newName }) => renamePreset(state.regionPresets.transitions, id, newName, "Preset não encontrado"),
    rename_zoom_move: ({ id, newName }) => renamePreset(state.regionPresets.moves, id, newName, "Movimento não encontrado"),
    list_caption_presets: () => structuredClone(state.captionPresets),
    get_chat_box_presets: () => structuredClone(state.chatBoxPresets),
  };
}
