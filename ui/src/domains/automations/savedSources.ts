// The saved assets, overlays and presets as the option lists of the cards.
// Assets and overlays follow their change events while a profile dialog is
// open; the presets are read when a form that lists them opens.
import { useEffect } from "react";
import { invoke, listen } from "../../core/bridge";
import { fileUrl } from "../../core/shell";
import { overlayCommands, presetCommands, type KeyframePreset, type SavedOverlay } from "../editor/presets";
import { regionPresetCommands, type RegionPresets } from "../editor/regionPresets";
import { listCaptionDesigns, type CaptionDesign } from "../captions/designs";
import { chatDesignCommands } from "../editor/chatHandOver";
import type { LayerAsset } from "./registry";
import { registerAutomationSource, type SourceEntry } from "./sources";

/** An asset as "assets.json" keeps it. */
export interface SavedAsset {
  id: string;
  name: string;
  file: string;
  kind: "image" | "gif" | "shape" | "text";
  width?: number | null;
  height?: number | null;
  transforms?: Record<string, unknown> | null;
  textConfig?: Record<string, unknown> | null;
  shapeConfig?: Record<string, unknown> | null;
  imageConfig?: Record<string, unknown> | null;
  position?: { x: number; y: number; width: number; height: number } | null;
  accentColor?: string | null;
}

/** What a layer card reads of a saved asset: its settings laid flat, plus the file to draw. */
export interface LayerAssetValue extends LayerAsset {
  file: string;
  imageConfig?: Record<string, unknown> | null;
}

export const assetCommands = {
  list: () => invoke<SavedAsset[]>("list_assets"),
  path: () => invoke<string>("get_assets_path"),
  save: (args: { name: string; ext: string; kind: "image" | "gif"; width: number | null; height: number | null; base64Data: string }) =>
    invoke<SavedAsset>("save_asset", {
      ...args,
      transforms: null,
      textConfig: null,
      shapeConfig: null,
      imageConfig: null,
      position: null,
      accentColor: null,
    }),
};

const TRANSFORM_KEYS = ["flipX", "flipY", "rotationDeg", "opacity", "objectFit", "transition"] as const;

export function layerAssetOf(asset: SavedAsset): LayerAssetValue {
  const transforms = asset.transforms ?? {};
  const value: LayerAssetValue = { id: asset.id, kind: asset.kind, file: asset.file, position: asset.position ?? null };
  for (const key of TRANSFORM_KEYS) if (transforms[key] !== undefined && transforms[key] !== null) (value as unknown as Record<string, unknown>)[key] = transforms[key];
  if (asset.textConfig) {
    value.textStyle = asset.textConfig;
    if (typeof asset.textConfig.text === "string") value.text = asset.textConfig.text;
  }
  if (asset.shapeConfig) {
    value.shapeStyle = asset.shapeConfig;
    if (typeof asset.shapeConfig.shapeVariant === "string") value.shapeVariant = asset.shapeConfig.shapeVariant;
  }
  if (asset.imageConfig) value.imageConfig = asset.imageConfig;
  return value;
}

const joined = (folder: string | null, file: string): string | null => (folder ? fileUrl(`${folder.replace(/[\\/]+$/, "")}/${file}`) : null);

/** The media (image and gif), text and shape lists of the saved assets. */
export function assetEntries(assets: readonly SavedAsset[], folder: string | null = null): { media: SourceEntry[]; textAssets: SourceEntry[]; shapeAssets: SourceEntry[] } {
  const entry = (asset: SavedAsset): SourceEntry => ({ id: asset.id, label: asset.name, value: layerAssetOf(asset), url: joined(folder, asset.file) });
  const valid = (Array.isArray(assets) ? assets : []).filter((asset) => asset && typeof asset.id === "string" && typeof asset.name === "string");
  return {
    media: valid.filter((asset) => asset.kind === "image" || asset.kind === "gif").map(entry),
    textAssets: valid.filter((asset) => asset.kind === "text").map(entry),
    shapeAssets: valid.filter((asset) => asset.kind === "shape").map(entry),
  };
}

export const overlayEntries = (overlays: readonly SavedOverlay[], folder: string | null = null): SourceEntry[] =>
  (Array.isArray(overlays) ? overlays : []).map((overlay) => ({ id: overlay.id, label: overlay.name, value: overlay, url: joined(folder, overlay.file) }));

export const captionPresetEntries = (presets: readonly CaptionDesign[]): SourceEntry[] => presets.map((preset) => ({ id: preset.id, label: preset.name, value: preset }));

/** The saved scenes, which older scene cards name under `preset`. */
export const scenePresetEntries = (presets: readonly KeyframePreset[] | null | undefined): SourceEntry[] =>
  (Array.isArray(presets) ? presets : []).filter((preset) => preset && typeof preset.id === "string").map((preset) => ({ id: preset.id, label: preset.name, value: preset }));

/** Chat box presets come as a map keyed by name: the name is also the id. */
export const chatPresetEntries = (presets: Readonly<Record<string, unknown>> | null | undefined): SourceEntry[] =>
  Object.entries(presets && typeof presets === "object" && !Array.isArray(presets) ? presets : {}).map(([name, value]) => ({ id: name, label: name, value }));

export function regionPresetEntries(presets: Partial<RegionPresets> | null | undefined): { gradePresets: SourceEntry[]; transitionPresets: SourceEntry[] } {
  const list = <P extends { id: string; name: string }>(items: readonly P[] | undefined) =>
    (Array.isArray(items) ? items : []).map((preset) => ({ id: preset.id, label: preset.name, value: preset }));
  return { gradePresets: list(presets?.grades), transitionPresets: list(presets?.transitions) };
}

let assetFolder: string | null = null;
let overlayFolder: string | null = null;
let lastAssets: SavedAsset[] = [];
let lastOverlays: SavedOverlay[] = [];

function publishAssets(assets: SavedAsset[]) {
  lastAssets = Array.isArray(assets) ? assets : [];
  const lists = assetEntries(lastAssets, assetFolder);
  registerAutomationSource("media", lists.media);
  registerAutomationSource("textAssets", lists.textAssets);
  registerAutomationSource("shapeAssets", lists.shapeAssets);
}

function publishOverlays(overlays: SavedOverlay[]) {
  lastOverlays = Array.isArray(overlays) ? overlays : [];
  registerAutomationSource("overlays", overlayEntries(lastOverlays, overlayFolder));
}

const failed = (what: string) => (error: unknown) => console.error(`${what} failed`, error);

/** Keeps the asset and overlay lists current while `active`. */
export function useSavedAssetSources(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    let live = true;
    const stops = [
      listen<SavedAsset[]>("assets://changed", (list) => publishAssets(list)),
      listen<SavedOverlay[]>("overlays://changed", (list) => publishOverlays(list)),
    ];
    assetCommands.list().then((list) => live && publishAssets(list), failed("list_assets"));
    overlayCommands.list().then((list) => live && publishOverlays(list), failed("list_overlays"));
    assetCommands.path().then((folder) => {
      assetFolder = folder;
      if (live) publishAssets(lastAssets);
    }, failed("get_assets_path"));
    overlayCommands.path().then((folder) => {
      overlayFolder = folder;
      if (live) publishOverlays(lastOverlays);
    }, failed("get_overlays_path"));
    return () => {
      live = false;
      for (const stop of stops) stop();
    };
  }, [active]);
}

/** Reads the caption, chat box, grade, transition and scene presets once; a failed read leaves that list empty. */
export async function loadPresetSources(): Promise<void> {
  await Promise.all([
    listCaptionDesigns().then(
      (list) => registerAutomationSource("captionPresets", captionPresetEntries(list)),
      (error: unknown) => (failed("list_caption_presets")(error), registerAutomationSource("captionPresets", [])),
    ),
    chatDesignCommands.list().then(
      (map) => registerAutomationSource("chatPresets", chatPresetEntries(map)),
      (error: unknown) => (failed("get_chat_box_presets")(error), registerAutomationSource("chatPresets", [])),
    ),
    presetCommands.list().then(
      (list) => registerAutomationSource("scenePresets", scenePresetEntries(list)),
      (error: unknown) => (failed("list_keyframe_presets")(error), registerAutomationSource("scenePresets", [])),
    ),
    regionPresetCommands.list().then(
      (presets) => {
        const lists = regionPresetEntries(presets);
        registerAutomationSource("gradePresets", lists.gradePresets);
        registerAutomationSource("transitionPresets", lists.transitionPresets);
      },
      (error: unknown) => {
        failed("list_region_presets")(error);
        registerAutomationSource("gradePresets", []);
        registerAutomationSource("transitionPresets", []);
      },
    ),
  ]);
}

/** Reads the presets when a form that lists them opens. */
export function usePresetSources(active: boolean): void {
  useEffect(() => {
    if (active) void loadPresetSources();
  }, [active]);
}
