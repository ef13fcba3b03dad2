// Scene layouts kept as presets, and the saved overlays a scene can carry.
import { invoke } from "../../core/bridge";
import { fileUrl } from "../../core/shell";
import { regionForJob } from "./job";
import { rescaleRowsZoom, sceneLength, weightOf, type EditorOverlay, type EditorRegion, type EditorRowDraft, type EditorSceneDraft } from "./scenes";
import { prefixedUid } from "./time";
import { hasZoomKeys } from "./zoom";

export interface KeyframePreset {
  id: string;
  name: string;
  createdAt: string;
  rows: { weight?: number; regions: EditorRegion[] }[];
  overlay?: EditorOverlay | null;
  accentColor?: string | null;
  outW?: number | null;
  outH?: number | null;
  durSeconds?: number | null;
}

export interface PresetBody {
  name: string;
  rows: { weight: number; regions: EditorRegion[] }[];
  overlay: EditorOverlay | null;
  accentColor: string | null;
  outW: number;
  outH: number;
  durSeconds: number;
}

export const presetCommands = {
  list: () => invoke<KeyframePreset[]>("list_keyframe_presets"),
  save: (body: PresetBody) => invoke<KeyframePreset>("save_keyframe_preset", body),
  update: (id: string, body: PresetBody) => invoke<KeyframePreset>("update_keyframe_preset", { id, ...body }),
  rename: (id: string, newName: string) => invoke<void>("rename_keyframe_preset", { id, newName }),
  remove: (id: string) => invoke<void>("delete_keyframe_preset", { id }),
};

/** What saving a scene sends: rows without uids (weight 1 when absent), its overlay, colour, frame and length. */
export function presetBodyOf(scene: EditorSceneDraft, name: string, outW: number, outH: number): PresetBody {
  return {
    name,
    rows: scene.rows.map((row) => ({ weight: weightOf(row.weight), regions: row.regions.map(regionForJob) })),
    overlay: scene.overlay ?? null,
    accentColor: scene.accentColor ?? null,
    outW,
    outH,
    durSeconds: sceneLength(scene),
  };
}

/** The name an overwrite keeps: the scene's, else the preset's, else "Keyframe". */
export const overwriteName = (scene: EditorSceneDraft, preset: KeyframePreset | undefined): string =>
  scene.name?.trim() || preset?.name || "Keyframe";

/** A preset's rows as drafts with fresh uids, its zoom tracks stretched to the target length. */
export function presetRows(preset: KeyframePreset, targetLength: number): EditorRowDraft[] {
  const rows: EditorRowDraft[] = preset.rows.map((row) => ({
    uid: prefixedUid("rw"),
    weight: weightOf(row.weight),
    regions: row.regions.map((region) => ({ ...region, uid: prefixedUid("rg") })),
  }));
  const length = preset.durSeconds ?? 0;
  return length > 0 ? rescaleRowsZoom(rows, length, targetLength) : rows;
}

/** Looks up the playable path of each region video of the rows; a failed look-up leaves the region as it is. */
export async function withRegionVideoUrls(rows: EditorRowDraft[], lookup: (file: string) => Promise<string>): Promise<EditorRowDraft[]> {
  return Promise.all(
    rows.map(async (row) => ({
      ...row,
      regions: await Promise.all(
        row.regions.map(async (region) => {
          if (!region.videoFile) return region;
          try {
            return { ...region, videoUrl: fileUrl(await lookup(region.videoFile)) };
          } catch {
            return region;
          }
        }),
      ),
    })),
  );
}

/** True when the preset was made for a frame whose aspect differs by more than 3 %. */
export function aspectMismatch(preset: Pick<KeyframePreset, "outW" | "outH">, outW: number, outH: number): boolean {
  if (!preset.outW || !preset.outH || !(outW > 0) || !(outH > 0)) return false;
  const current = outW / outH;
  return Math.abs(preset.outW / preset.outH - current) > 0.03 * current;
}

export const presetHasZoom = (preset: KeyframePreset): boolean => preset.rows.some((row) => row.regions.some((region) => hasZoomKeys(region.zoom)));

export interface SavedOverlay {
  id: string;
  name: string;
  file: string;
  kind: EditorOverlay["kind"];
  createdAt?: string;
}

export const overlayCommands = {
  list: () => invoke<SavedOverlay[]>("list_overlays"),
  path: () => invoke<string>("get_overlays_path"),
  save: (name: string, ext: string, base64Data: string) => invoke<SavedOverlay>("save_overlay", { name, ext, base64Data }),
  rename: (id: string, newName: string) => invoke<void>("rename_overlay", { id, newName }),
  remove: (id: string) => invoke<void>("delete_overlay", { id }),
};

export const regionVideoCommands = {
  save: (srcPath: string) => invoke<{ path: string; file: string }>("save_region_video", { srcPath }),
  path: (file: string) => invoke<string>("region_video_path", { file }),
};

export const stageEditorFile = (scope: string, ext: string, base64Data: string) =>
  invoke<string>("stage_editor_file", { scope, ext, base64Data });
