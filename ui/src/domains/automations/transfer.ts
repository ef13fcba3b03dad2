// Profiles to and from JSON files. Only paths the native dialogs returned are used.
import { invoke } from "../../core/bridge";
import { dialogs } from "../../core/shell";
import type { AutomationProfile } from "./model";
import { exportFileName, normaliseList, profileFileText } from "./profiles";

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

/** Writes one profile to a file the user picks; false when cancelled. Rejects on a write error. */
export async function exportProfile(profile: AutomationProfile): Promise<boolean> {
  const path = await dialogs.save({ defaultPath: exportFileName(profile.name), filters: JSON_FILTER });
  if (!path) return false;
  const bytes = Array.from(new TextEncoder().encode(profileFileText(profile)));
  await invoke<void>("save_file_bytes", { path, bytes });
  return true;
}

/** Reads the profiles of a file the user picks, normalised; nothing when cancelled. */
export async function importProfiles(): Promise<{ profiles: AutomationProfile[]; dropped: number } | undefined> {
  const path = await dialogs.open({ filters: JSON_FILTER });
  if (!path) return undefined;
  const answer = await invoke<unknown>("read_automations_file", { path });
  const read = normaliseList(Array.isArray(answer) ? answer : [answer]);
  if (read.profiles.length === 0) throw new Error("Nenhuma automação encontrada no arquivo");
  return read;
}
