// Named caption styles (designs) kept by the core as caption presets.
import { invoke } from "../../core/bridge";

export const DESIGN_REPLACES_TEXT = "Já existe um design com esse nome, salvar substitui o anterior.";

export interface CaptionDesign {
  id: string;
  name: string;
  createdAt: string;
  /** The editor style plus position {x, y}. */
  style: Record<string, unknown>;
}

const byName = (a: CaptionDesign, b: CaptionDesign) => a.name.localeCompare(b.name, "pt-BR");

export async function listCaptionDesigns(): Promise<CaptionDesign[]> {
  const list = await invoke<CaptionDesign[]>("list_caption_presets");
  return (Array.isArray(list) ? list : []).filter((d) => d && typeof d.id === "string" && typeof d.name === "string").sort(byName);
}

/** Designs whose name matches the search, ignoring case and accents. */
export function filterDesigns(designs: readonly CaptionDesign[], search: string): CaptionDesign[] {
  const fold = (text: string) => text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
  const wanted = fold(search.trim());
  return wanted === "" ? [...designs] : designs.filter((d) => fold(d.name).includes(wanted));
}

/** Whether saving under this name replaces a design (names equal after trimming). */
export const designNameTaken = (designs: readonly CaptionDesign[], name: string): boolean =>
  name.trim() !== "" && designs.some((d) => d.name.trim() === name.trim());

/** Saves a design; every design of the same name is deleted first, so one remains. */
export async function saveCaptionDesign(name: string, style: Record<string, unknown>): Promise<CaptionDesign> {
  const trimmed = name.trim();
  if (trimmed === "") throw "Dê um nome ao design.";
  const existing = await listCaptionDesigns();
  for (const design of existing) {
    if (design.name.trim() === trimmed) await invoke("delete_caption_preset", { id: design.id });
  }
  return invoke<CaptionDesign>("save_caption_preset", { name: trimmed, style });
}

export const deleteCaptionDesign = (id: string): Promise<unknown> => invoke("delete_caption_preset", { id });
