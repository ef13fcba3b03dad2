// At submit every media layer becomes a file the render reads: a saved one
// keeps its file, the others are drawn or read and staged; pictures with
// corners or borders and frosted shapes get their mask and frame PNGs.
import { bytesToBase64 } from "../raster/base64";
import { assetJobRecord, layerBorderColours, layerBorderWidths, layerCorners, type EditorAssetDraft, type LayerFile, type StagedLayer } from "./assets";
import { layerRasterSize } from "./layers";
import { cornerRadii, rasterizeRoundedMaskPng, rasterizeShape, rasterizeShapeMaskPng, rasterizeText } from "./layerRaster";
import { rasterizeBorderFramePng } from "./raster";

// Picked files behind their blob URLs: the page policy lets fetch reach asset URLs, not blob ones.
const picked = new Map<string, Blob>();

/** A blob URL for a picked file, readable again at submit. */
export function pickedFileUrl(file: Blob): string {
  const url = URL.createObjectURL(file);
  picked.set(url, file);
  return url;
}

/** The bytes behind a picked file's or an asset's URL. */
export async function urlBytes(url: string): Promise<ArrayBuffer> {
  const file = picked.get(url);
  if (file) return file.arrayBuffer();
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.arrayBuffer();
}

/** The bytes behind a picked file's or an asset's URL as base64 text. */
export const blobUrlToBase64 = async (url: string): Promise<string> => bytesToBase64(new Uint8Array(await urlBytes(url)));

const colourNumber = (text: string): number => {
  const hex = text.replace(/^#+/, "");
  return /^[0-9a-f]{6}/i.test(hex) ? parseInt(hex.slice(0, 6), 16) : 0;
};

/** The file a layer is saved or staged as: shapes and texts drawn at the canvas width, pictures read from their URL. */
export async function layerFile(layer: EditorAssetDraft, canvasWidth: number, read: (url: string) => Promise<string> = blobUrlToBase64): Promise<LayerFile | null> {
  if (layer.kind === "shape") return rasterizeShape(layer, canvasWidth);
  if (layer.kind === "text") return rasterizeText(layer, canvasWidth);
  if (!layer.previewUrl) return null;
  return { base64: await read(layer.previewUrl), width: null, height: null };
}

export interface StagingDeps {
  stage(ext: string, base64: string): Promise<string>;
  read?(url: string): Promise<string>;
}

/** The extras a layer needs at its raster size; a failure is logged and the layer goes without. */
async function stageExtras(layer: EditorAssetDraft, canvasWidth: number, stage: StagingDeps["stage"]): Promise<Pick<StagedLayer, "maskPath" | "borderPath">> {
  const { width: w, height: h } = layerRasterSize(layer, canvasWidth);
  const out: Pick<StagedLayer, "maskPath" | "borderPath"> = {};
  try {
    if (layer.kind === "shape" && layer.blurFill) {
      out.maskPath = await stage("png", await rasterizeShapeMaskPng(layer, w, h));
    } else if (layer.kind === "image" || layer.kind === "gif") {
      const radii = cornerRadii(layerCorners(layer), w, h);
      const widths = layerBorderWidths(layer);
      const colours = layerBorderColours(layer);
      // The render draws a border of its own only all round in one colour: sides that differ need the
      // frame, and the frame is only laid over a masked picture (a square mask when nothing is round).
      const sidesDiffer = new Set(Object.values(widths)).size > 1 || (Math.max(...Object.values(widths)) > 0 && new Set(Object.values(colours).map((c) => c.toLowerCase())).size > 1);
      if (Math.max(radii.tl, radii.tr, radii.br, radii.bl) >= 1 || sidesDiffer) {
        out.maskPath = await stage("png", await rasterizeRoundedMaskPng(w, h, radii));
        if (Math.max(widths.top, widths.right, widths.bottom, widths.left) > 0) {
          const numbers = { top: colourNumber(colours.top), right: colourNumber(colours.right), bottom: colourNumber(colours.bottom), left: colourNumber(colours.left) };
          out.borderPath = await stage("png", rasterizeBorderFramePng(w, h, radii, widths, numbers));
        }
      }
    }
  } catch (error) {
    console.error("[editor] staging a layer mask or frame failed", error);
  }
  return out;
}

/** One job record per layer that has a file, in stacking order. */
export async function stageLayers(layers: readonly EditorAssetDraft[], canvasWidth: number, deps: StagingDeps): Promise<Record<string, unknown>[]> {
  const records: Record<string, unknown>[] = [];
  for (const layer of layers) {
    let path: string | undefined;
    if (!layer.savedFile) {
      const file = await layerFile(layer, canvasWidth, deps.read);
      if (!file) continue;
      const ext = layer.kind === "gif" ? "gif" : layer.kind === "image" ? (layer.ext ?? "png") : "png";
      path = await deps.stage(ext, file.base64);
    }
    const extras = await stageExtras(layer, canvasWidth, deps.stage);
    records.push(assetJobRecord(layer, { ...(path ? { path } : {}), ...extras }));
  }
  return records;
}
