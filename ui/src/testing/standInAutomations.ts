// The stand-in core's part for automation profiles: the ordered profile list with
// its change event, the seeded flag of the app's config and the profile file reader.
import type { AutomationBatch } from "../domains/automations/batches";
import type { AutomationProfile } from "../domains/automations/model";
import type { ExtractMemory } from "../domains/liveClip/memory";

export interface AutomationsStandInState {
  /** As "automations.json" holds them. */
  automations: AutomationProfile[];
  /** The seeded flag of "config.json". */
  automationsSeeded: boolean;
  /** Readable profile files by path, as their text. */
  automationFiles: Record<string, string>;
  /** As "automation_batches.json" holds them, newest inserted first. */
  automationBatches: AutomationBatch[];
  /** As "extract_memory.json" holds it, newest first. */
  extractMemory: ExtractMemory[];
}

export const defaultAutomationsState = (): AutomationsStandInState => ({ automations: [], automationsSeeded: false, automationFiles: {}, automationBatches: [], extractMemory: [] });

export const AUTOMATIONS_REQUIRED_KEYS: Record<string, string[]> = {
  get_automations: [],
  save_automation: ["profile"],
  delete_automation: ["id"],
  replace_automations: ["profiles"],
  read_automations_file: ["path"],
  get_automations_seeded: [],
  set_automations_seeded: ["value"],
  get_automation_batches: [],
  upsert_automation_batch: ["batch"],
  clear_automation_batches: [],
  get_extract_memory: [],
  set_extract_memory: ["memory"],
};

const EXTRACT_MEMORY_CAP = 80;
const finishedBatch = (batch: AutomationBatch) => batch.status === "done" || batch.status === "error";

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
    get_automation_batches: () => structuredClone(state.automationBatches),
    upsert_automation_batch: ({ batch }) => {
      const next = structuredClone(batch) as AutomationBatch;
      if (!next || typeof next.id !== "string") throw "Lote inválido";
      const index = state.automationBatches.findIndex((entry) => entry.id === next.id);
      if (index >= 0) state.automationBatches[index] = next;
      else state.automationBatches.unshift(next);
      fire("automation-batches://changed", structuredClone(state.automationBatches));
      return null;
    },
    clear_automation_batches: () => {
      state.automationBatches = state.automationBatches.filter((batch) => !finishedBatch(batch));
      fire("automation-batches://changed", structuredClone(state.automationBatches));
      return null;
    },
    get_extract_memory: () => structuredClone(state.extractMemory),
    set_extract_memory: ({ memory }) => {
      const next = structuredClone(memory) as ExtractMemory;
      state.extractMemory = [next, ...state.extractMemory.filter((entry) => entry.itemId !== next.itemId)].slice(0, EXTRACT_MEMORY_CAP);
      fire("extract-memory://changed", structuredClone(state.extractMemory));
      return null;
    },
  };
}
