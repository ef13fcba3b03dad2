// At submit, each detached region with rounded corners or a border gets its
// mask and border frame staged as PNGs for the render.
import { assetCanvasWidth, ASSET_CANVAS_HEIGHT, cornerPixels, rasterizeBorderFramePng, rasterizeRoundedMaskPng, type Corners, type Sides } from "./raster";
import type { EditorRegion, EditorSceneDraft } from "./scenes";

/** Corner fractions: a corner without its own value takes half the common radius. */
export function cornerFractions(region: EditorRegion): Corners {
  const common = (region.outBorderRadius ?? 0) * 0.5;
  return { tl: region.outRadiusTL ?? common, tr: region.outRadiusTR ?? common, br: region.outRadiusBR ?? common, bl: region.outRadiusBL ?? common };
}

export function borderWidths(region: EditorRegion): Sides<number> {
  const common = region.outBorderWidth ?? 0;
  return {
    top: region.outBorderWidthTop ?? common,
    right: region.outBorderWidthRight ?? common,
    bottom: region.outBorderWidthBottom ?? common,
    left: region.outBorderWidthLeft ?? common,
  };
}

export function borderColours(region: EditorRegion): Sides<number> {
  const common = region.outBorderColor ?? 0;
  return {
    top: region.outBorderColorTop ?? common,
    right: region.outBorderColorRight ?? common,
    bottom: region.outBorderColorBottom ?? common,
    left: region.outBorderColorLeft ?? common,
  };
}

export function rasterSize(region: EditorRegion, outW: number, outH: number): { w: number; h: number } {
  return {
    w: Math.max(2, Math.round((region.outWidth ?? 0) * assetCanvasWidth(outW, outH))),
    h: Math.max(2, Math.round((region.outHeight ?? 0) * ASSET_CANVAS_HEIGHT)),
  };
}

export function needsStaging(region: EditorRegion, outW: number, outH: number): boolean {
  if (!region.detached) return false;
  const { w, h } = rasterSize(region, outW, outH);
  const corners = cornerPixels(cornerFractions(region), w, h);
  const widths = borderWidths(region);
  return Math.max(corners.tl, corners.tr, corners.br, corners.bl) >= 1 || Math.max(widths.top, widths.right, widths.bottom, widths.left) > 0;
}

/** The scenes with staged mask and border paths on their detached regions; a failure leaves a region without them. */
export async function stageDetachedRegions(
  scenes: readonly EditorSceneDraft[],
  outW: number,
  outH: number,
  stage: (base64: string) => Promise<string>,
): Promise<EditorSceneDraft[]> {
  return Promise.all(
    scenes.map(async (scene) => ({
      ...scene,
      rows: await Promise.all(
        scene.rows.map(async (row) => ({
          ...row,
          regions: await Promise.all(
            row.regions.map(async (region) => {
              if (!needsStaging(region, outW, outH)) return region;
              try {
                const { w, h } = rasterSize(region, outW, outH);
                const radii = cornerPixels(cornerFractions(region), w, h);
                const outMaskPath = await stage(rasterizeRoundedMaskPng(w, h, radii));
                const outBorderPath = await stage(rasterizeBorderFramePng(w, h, radii, borderWidths(region), borderColours(region)));
                return { ...region, outMaskPath, outBorderPath };
              } catch (error) {
                console.error("[editor] staging a region mask failed", error);
                return region;
              }
            }),
          ),
        })),
      ),
    })),
  );
}
