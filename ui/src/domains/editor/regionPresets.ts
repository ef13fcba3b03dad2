// Saved looks, transitions and zoom moves of regions (also used by layers and chat boxes).
import { invoke } from "../../core/bridge";
import type { RegionGrade } from "./grade";
import type { RegionTransition } from "./transition";
import type { ZoomMoveKey, ZoomMovePreset } from "./zoom";

export interface GradePreset {
  id: string;
  name: string;
  createdAt: string;
  grade: RegionGrade;
}

export interface TransitionPreset {
  id: string;
  name: string;
  createdAt: string;
  transition: RegionTransition;
}

export interface RegionPresets {
  grades: GradePreset[];
  transitions: TransitionPreset[];
  moves: ZoomMovePreset[];
}

export const regionPresetCommands = {
  list: () => invoke<RegionPresets>("list_region_presets"),
  saveGrade: (name: string, grade: RegionGrade) => invoke<GradePreset>("save_grade_preset", { name, grade }),
  updateGrade: (id: string, grade: RegionGrade) => invoke<GradePreset>("update_grade_preset", { id, grade }),
  renameGrade: (id: string, newName: string) => invoke<void>("rename_grade_preset", { id, newName }),
  deleteGrade: (id: string) => invoke<void>("delete_grade_preset", { id }),
  saveTransition: (name: string, transition: RegionTransition) => invoke<TransitionPreset>("save_transition_preset", { name, transition }),
  updateTransition: (id: string, transition: RegionTransition) => invoke<TransitionPreset>("update_transition_preset", { id, transition }),
  renameTransition: (id: string, newName: string) => invoke<void>("rename_transition_preset", { id, newName }),
  deleteTransition: (id: string) => invoke<void>("delete_transition_preset", { id }),
  saveMove: (name: string, keys: ZoomMoveKey[]) => invoke<ZoomMovePreset>("save_zoom_move", { name, keys }),
  renameMove: (id: string, newName: string) => invoke<void>("rename_zoom_move", { id, newName }),
  deleteMove: (id: string) => invoke<void>("delete_zoom_move", { id }),
};

/** Presets whose name contains the search text, ignoring case and accents, sorted by name. */
export function filterPresets<P extends { name: string }>(presets: readonly P[], search: string): P[] {
  const fold = (text: string) => text.normalize("NFD").replace(/\p{M}/gu, "").toLocaleLowerCase("pt-BR");
  const needle = fold(search.trim());
  return presets.filter((preset) => fold(preset.name).includes(needle)).sort((a, b) => a.name.localeCompare(b.name, "pt-BR"));
}
