// The stand-in core's part for automation profiles: the ordered profile list with
// its change event, the seeded flag of the app's config and the profile file reader.
import type { AutomationProfile } from "../domains/automations/model";
import type { SavedAsset } from "../domains/automations/savedSources";
import type { SavedOverlay } from "../domains/editor/presets";

export interface AutomationsStandInState {
  /** As "automations.json" holds them. */
  automations: AutomationProfile[];
  /** The seeded flag of "config.json". */
  automationsSeeded: boolean;
  /** Readable profile files by path, as their text. */
  automationFiles: Record<string, string>;
  /** As "assets.json" and the overlays list hold them; saves add to them. */
  savedAssets: SavedAsset[];
  savedOverlays: SavedOverlay[];
  /** The saved looks and transitions, caption designs and chat box designs (a map keyed by name). */
  regionPresets: { grades: unknown[]; transitions: unknown[]; moves: unknown[] };
  captionPresets: unknown[];
  chatBoxPresets: Record<string, unknown>;
}

export const defaultAutomationsState = (): AutomationsStandInState => ({ automations: [], automationsSeeded: false, automationFiles: {},
  savedAssets: [],
  savedOverlays: [],
  regionPresets: { grades: [], transitions: [], moves: [] },
  captionPresets: [],
  chatBoxPresets: {},
});

export const AUTOMATIONS_REQUIRED_KEYS: Record<string, string[]> = {
  get_automations: [],
  save_automation: ["profile"],
  delete_automation: ["id"],
  replace_automations: ["profiles"],
  read_automations_file: ["path"],
  get_automations_seeded: [],
  set_automations_seeded: ["value"],
  save_asset: ["name", "ext", "base64Data"],
  save_overlay: ["name", "ext", "base64Data"],
};

type Fire = (event: string, payload: unknown) => void;
type Args = Record<string, unknown>;

// The core's three checks, with its texts.
function checked(value: unknown): AutomationProfile {
  const profile = value as Partial<AutomationProfile> | null;
  if (!profile || typeof profile.id !== "string" || profile.id === "") throw "Automação sem id";
  if (typeof profile.name !== "string" || profile.name.trim() === "") throw "Nome da automação vazio";
  if (!Array.isArray(profile.cards) || !profile.cards.some((card) => card.kind === "trigger")) throw "Automação sem gatilho";
  return structuredClone(profile as AutomationProfile);
}

export function automationsCommands(state: AutomationsStandInState, fire: Fire): Record<string, (args: Args) => unknown> {
  const changed = () => fire("automations://changed", structuredClone(state.automations));
  return {
    get_automations: () => structuredClone(state.automations),
    save_automation: ({ profile }) => {
      const next = checked(profile);
      const index = state.automations.findIndex((entry) => entry.id === next.id);
      if (index >= 0) state.automations[index] = next;
      else state.automations.push(next);
      changed();
      return null;
    },
    delete_automation: ({ id }) => {
      state.automations = state.automations.filter((entry) => entry.id !== id);
      changed();
      return null;
    },
    replace_automations: ({ profiles }) => {
      state.automations = (Array.isArray(profiles) ? profiles : []).map(checked);
      changed();
      return structuredClone(state.automations);
    },
    read_automations_file: ({ path }) => {
      const text = state.automationFiles[String(path)];
      if (text === undefined) throw "Arquivo não encontrado";
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        throw "Arquivo não é um JSON válido";
      }
      const list = Array.isArray(parsed) ? parsed : [parsed];
      if (list.length === 0) throw "Nenhuma automação encontrada no arquivo";
      return list.map((entry) => {
        try {
          return checked(entry);
        } catch {
          throw "Arquivo não parece uma automação";
        }
      });
    },
    get_automations_seeded: () => state.automationsSeeded,
    set_automations_seeded: ({ value }) => {
      state.automationsSeeded = value === true;
      return null;
    },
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
    list_region_presets: () => structuredClone(state.regionPresets),
    list_caption_presets: () => structuredClone(state.captionPresets),
    get_chat_box_presets: () => structuredClone(state.chatBoxPresets),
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
  };
}
