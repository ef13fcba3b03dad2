// The settings of one media layer: a shape, a text or a picture. Changes show
// in the preview at once; "Aplicar" keeps them as one undo step, "Cancelar"
// puts the layer back as it was.
import { useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import {
  DEFAULT_BORDER_COLOR,
  DEFAULT_BLUR_AMOUNT,
  DEFAULT_RANGE_COLOR,
  DEFAULT_SHADOW_BLUR,
  DEFAULT_SHADOW_COLOR,
  DEFAULT_SHADOW_OFFSET_X,
  DEFAULT_SHADOW_OFFSET_Y,
  DEFAULT_SHADOW_OPACITY,
  EDITOR_FONTS,
  layerBorderColours,
  layerBorderWidths,
  layerCorners,
  withText,
  type EditorAssetDraft,
  type ObjectFit,
  type TextAlign,
} from "../../domains/editor/assets";
import { SHAPE_VARIANTS, type ShapeVariant } from "../../domains/editor/layerRaster";
import { useFonts } from "../../domains/fonts/hooks";
import { Modal } from "../Modal";
import { FontManagerDialog } from "./FontManagerDialog";
import { TransitionPanel } from "./RegionEffectTabs";
import { cropSide, dragCrop, MIN_CROP_PX, type CropHandle, type LayerCrop } from "../../domains/editor/crop";

export interface LayerDialogProps {
  layer: EditorAssetDraft;
  onLive(layer: EditorAssetDraft): void;
  /** Confirmed: the layer as it is now, and the one it started as. */
  onConfirm(layer: EditorAssetDraft, before: EditorAssetDraft): void;
  onClose(): void;
}

const WEIGHTS = [300, 400, 500, 600, 700, 800, 900] as const;
const CORNERS = [
  ["tl", "radiusTL"],
  ["tr", "radiusTR"],
  ["br", "radiusBR"],
  ["bl", "radiusBL"],
] as const;
const SIDES = [
  ["top", "borderWidthTop", "borderColorTop"],
  ["right", "borderWidthRight", "borderColorRight"],
  ["bottom", "borderWidthBottom", "borderColorBottom"],
  ["left", "borderWidthLeft", "borderColorLeft"],
] as const;

/** A side or corner of its own differs from the common value. */
function hasOwnSides(layer: EditorAssetDraft): boolean {
  const widths = Object.values(layerBorderWidths(layer));
  const colours = Object.values(layerBorderColours(layer));
  const corners = Object.values(layerCorners(layer));
  return new Set(widths).size > 1 || new Set(colours.map((c) => c.toLowerCase())).size > 1 || new Set(corners).size > 1;
}
const FITS: ObjectFit[] = ["contain", "cover", "fill"];
const ALIGNS: TextAlign[] = ["left", "center", "right"];

function Slider({ label, value, min, max, step, shown, onChange, testId }: { label: string; value: number; min: number; max: number; step: number; shown: string; onChange(v: number): void; testId?: string }) {
  return (
    <label className="editor-slider small">
      <span>
        {label} <span className="muted">{shown}</span>
      </span>
      <input type="range" min={min} max={max} step={step} value={value} onChange={(event) => onChange(Number(event.currentTarget.value))} {...(testId ? { "data-testid": testId } : {})} />
    </label>
  );
}

function Colour({ label, value, onChange, testId }: { label: string; value: string; onChange(v: string): void; testId?: string }) {
  return (
    <label className="form-label small">
      {label}
      <input type="color" value={/^#[0-9a-f]{6}$/i.test(value) ? value : "#000000"} onChange={(event) => onChange(event.currentTarget.value)} {...(testId ? { "data-testid": testId } : {})} />
    </label>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="layer-section">
      <legend className="small">{title}</legend>
      {children}
    </fieldset>
  );
}

export function LayerDialog({ layer: initial, onLive, onConfirm, onClose }: LayerDialogProps) {
  const { t } = useTranslation();
  const before = useRef(initial);
  const [layer, setLayer] = useState(initial);
  const [fontsOpen, setFontsOpen] = useState(false);
  const [rangeColour, setRangeColour] = useState(DEFAULT_RANGE_COLOR);
  const [perSide, setPerSide] = useState(() => hasOwnSides(initial));
  const textArea = useRef<HTMLTextAreaElement>(null);
  const { fonts } = useFonts();
  const set = (partial: Partial<EditorAssetDraft>) => {
    const next = { ...layer, ...partial };
    setLayer(next);
    onLive(next);
  };
  const replace = (next: EditorAssetDraft) => {
    setLayer(next);
    onLive(next);
  };
  const cancel = () => {
    onLive(before.current);
    onClose();
  };
  const pct = (v: number) => `${Math.round(v * 100)}%`;
  const picture = layer.kind === "image" || layer.kind === "gif";
  const shadowOn = layer.shadowColor !== undefined;
  // Rectangles and pictures have a border per side and a radius per corner; other shapes one stroke.
  const sided = picture || layer.shapeVariant === "rectangle";
  const widths = layerBorderWidths(layer);
  const colours = layerBorderColours(layer);
  const corners = layerCorners(layer);
  const frame = (
    <Section title={t("editor.assets.frame")}>
      {sided && (
        <Slider label={t("editor.assets.corners")} value={layer.borderRadius ?? 0} min={0} max={0.5} step={0.01} shown={pct(layer.borderRadius ?? 0)} onChange={(v) => set({ borderRadius: v, radiusTL: v, radiusTR: v, radiusBR: v, radiusBL: v })} testId="layer-corners" />
      )}
      <Slider label={t("editor.assets.borderWidth")} value={layer.borderWidth ?? 0} min={0} max={60} step={1} shown={`${layer.borderWidth ?? 0}px`} onChange={(v) => set({ borderWidth: v, borderWidthTop: v, borderWidthRight: v, borderWidthBottom: v, borderWidthLeft: v })} testId="layer-border" />
      <Colour label={t("editor.assets.borderColor")} value={layer.borderColor ?? DEFAULT_BORDER_COLOR} onChange={(v) => set({ borderColor: v, borderColorTop: v, borderColorRight: v, borderColorBottom: v, borderColorLeft: v })} />
      {sided && (
        <label className="form-label small">
          <input type="checkbox" checked={perSide} onChange={(event) => setPerSide(event.currentTarget.checked)} data-testid="layer-per-side" /> {t("editor.assets.perSide")}
        </label>
      )}
      {sided && perSide && (
        <div className="layer-sides" data-testid="layer-sides">
          {CORNERS.map(([corner, key]) => (
            <Slider key={key} label={t(`editor.assets.corner_${corner}`)} value={corners[corner]} min={0} max={0.5} step={0.01} shown={pct(corners[corner])} onChange={(v) => set({ [key]: v })} testId={`layer-corner-${corner}`} />
          ))}
          {SIDES.map(([side, widthKey, colourKey]) => (
            <div key={side} className="region-grid">
              <Slider label={t(`editor.assets.side_${side}`)} value={widths[side]} min={0} max={60} step={1} shown={`${widths[side]}px`} onChange={(v) => set({ [widthKey]: v })} testId={`layer-border-${side}`} />
              <Colour label={t("editor.assets.color")} value={colours[side]} onChange={(v) => set({ [colourKey]: v })} testId={`layer-border-color-${side}`} />
            </div>
          ))}
        </div>
      )}
    </Section>
  );
  return (
    <Modal open onOpenChange={(open) => !open && cancel()} title={t(`editor.assets.dialog_${layer.kind}`)} testId="layer-dialog" className="modal-wide">
      <div className="layer-dialog">
        {layer.kind === "shape" && (
          <Section title={t("editor.assets.shape")}>
            <div className="region-buttons">
              {SHAPE_VARIANTS.map((variant: ShapeVariant) => (
                <button key={variant} type="button" className={layer.shapeVariant === variant ? "button button-primary" : "button"} aria-pressed={layer.shapeVariant === variant} onClick={() => set({ shapeVariant: variant })}>
                  {t(`editor.assets.variant_${variant}`)}
                </button>
              ))}
            </div>
            <Colour label={t("editor.assets.color")} value={layer.color ?? "#3b82f6"} onChange={(v) => set({ color: v })} testId="layer-color" />
            <label className="form-label small">
              <input type="checkbox" checked={layer.blurFill ?? false} onChange={(event) => set({ blurFill: event.currentTarget.checked, ...(event.currentTarget.checked ? { rotationDeg: 0 } : {}) })} /> {t("editor.assets.blurFill")}
            </label>
            {layer.blurFill && (
              <div className="region-grid">
                <Slider label={t("editor.assets.blurAmount")} value={layer.blurAmount ?? DEFAULT_BLUR_AMOUNT} min={0} max={1} step={0.01} shown={pct(layer.blurAmount ?? DEFAULT_BLUR_AMOUNT)} onChange={(v) => set({ blurAmount: v })} />
                <button type="button" className="button" onClick={() => set({ blurAmount: DEFAULT_BLUR_AMOUNT })}>
                  {t("editor.assets.reset")}
                </button>
              </div>
            )}
          </Section>
        )}
        {layer.kind === "text" && (
          <Section title={t("editor.assets.text")}>
            <textarea ref={textArea} className="text-field" rows={3} value={layer.text ?? ""} onChange={(event) => replace(withText(layer, event.currentTarget.value))} data-testid="layer-text" />
            <div className="region-grid">
              <label className="form-label small">
                {t("editor.assets.font")}
                <select className="text-field" value={layer.fontFamily} onChange={(event) => set({ fontFamily: event.currentTarget.value })} data-testid="layer-font">
                  {EDITOR_FONTS.map((family) => (
                    <option key={family} value={family}>
                      {family.replace(/'/g, "")}
                    </option>
                  ))}
                  {fonts.map((font) => (
                    <option key={font.id} value={font.syntheticFamily}>
                      {font.name}
                    </option>
                  ))}
                </select>
              </label>
              <button type="button" className="button" onClick={() => setFontsOpen(true)} data-testid="layer-fonts">
                {t("editor.assets.fonts.title")}
              </button>
            </div>
            <Slider label={t("editor.assets.fontSize")} value={layer.fontSize ?? 96} min={8} max={600} step={2} shown={`${layer.fontSize ?? 96}px`} onChange={(v) => set({ fontSize: v })} />
            <label className="form-label small">
              {t("editor.assets.fontWeight")}
              <select className="text-field" value={layer.fontWeight ?? 600} onChange={(event) => set({ fontWeight: Number(event.currentTarget.value) })}>
                {WEIGHTS.map((weight) => (
                  <option key={weight} value={weight}>
                    {t(`editor.assets.weight_${weight}`)}
                  </option>
                ))}
              </select>
            </label>
            <Colour label={t("editor.assets.textColor")} value={layer.textColor ?? "#ffffff"} onChange={(v) => set({ textColor: v })} />
            <div className="segmented">
              {ALIGNS.map((align) => (
                <button key={align} type="button" className={layer.textAlign === align ? "segment active" : "segment"} onClick={() => set({ textAlign: align })}>
                  {t(`editor.assets.align_${align}`)}
                </button>
              ))}
            </div>
            <div className="region-grid">
              <Colour label={t("editor.assets.rangeColor")} value={rangeColour} onChange={setRangeColour} />
              <button
                type="button"
                className="button"
                data-testid="layer-range-apply"
                onClick={() => {
                  const area = textArea.current;
                  if (!area || area.selectionEnd <= area.selectionStart) return;
                  set({ colorRanges: [...(layer.colorRanges ?? []), { start: area.selectionStart, end: area.selectionEnd, color: rangeColour }] });
                }}
              >
                {t("editor.assets.rangeApply")}
              </button>
              {layer.colorRanges?.length ? (
                <button type="button" className="button" onClick={() => set({ colorRanges: [] })}>
                  {t("editor.assets.rangeClear")}
                </button>
              ) : null}
            </div>
            <Slider label={t("editor.assets.outline")} value={layer.borderWidth ?? 0} min={0} max={60} step={1} shown={`${layer.borderWidth ?? 0}px`} onChange={(v) => set({ borderWidth: v })} />
            <Colour label={t("editor.assets.outlineColor")} value={layer.borderColor ?? DEFAULT_BORDER_COLOR} onChange={(v) => set({ borderColor: v })} />
          </Section>
        )}
        {picture && (
          <Section title={t("editor.assets.crop")}>
            {layer.previewUrl && <CropBox url={layer.previewUrl} crop={layer} onChange={(crop) => set(crop)} />}
            {(["cropTop", "cropRight", "cropBottom", "cropLeft"] as const).map((side) => (
              <Slider key={side} label={t(`editor.assets.${side}`)} value={layer[side]} min={0} max={0.9} step={0.01} shown={pct(layer[side])} onChange={(v) => set({ [side]: cropSide(layer, side, v)[side] })} />
            ))}
          </Section>
        )}
        {layer.kind !== "text" && frame}
        <Section title={t("editor.assets.look")}>
          <Slider label={t("editor.assets.opacity")} value={layer.opacity} min={0} max={1} step={0.01} shown={pct(layer.opacity)} onChange={(v) => set({ opacity: v })} testId="layer-opacity" />
          <div className="region-buttons">
            <label className="form-label small">
              <input type="checkbox" checked={layer.flipX} onChange={(event) => set({ flipX: event.currentTarget.checked })} /> {t("editor.assets.flipX")}
            </label>
            <label className="form-label small">
              <input type="checkbox" checked={layer.flipY} onChange={(event) => set({ flipY: event.currentTarget.checked })} /> {t("editor.assets.flipY")}
            </label>
          </div>
          {picture && (
            <div className="segmented">
              {FITS.map((fit) => (
                <button key={fit} type="button" className={layer.objectFit === fit ? "segment active" : "segment"} onClick={() => set({ objectFit: fit })}>
                  {t(`editor.assets.fit_${fit}`)}
                </button>
              ))}
            </div>
          )}
          <label className="form-label small">
            <input
              type="checkbox"
              checked={shadowOn}
              data-testid="layer-shadow"
              onChange={(event) => {
                if (event.currentTarget.checked)
                  set({ shadowColor: DEFAULT_SHADOW_COLOR, shadowBlur: DEFAULT_SHADOW_BLUR, shadowOffsetX: DEFAULT_SHADOW_OFFSET_X, shadowOffsetY: DEFAULT_SHADOW_OFFSET_Y, shadowOpacity: DEFAULT_SHADOW_OPACITY });
                else {
                  const { shadowColor: _c, shadowBlur: _b, shadowOffsetX: _x, shadowOffsetY: _y, shadowOpacity: _o, ...rest } = layer;
                  replace(rest);
                }
              }}
            />{" "}
            {t("editor.assets.shadow")}
          </label>
          {shadowOn && (
            <div className="region-grid">
              <Colour label={t("editor.assets.shadowColor")} value={layer.shadowColor!} onChange={(v) => set({ shadowColor: v })} />
              <Slider label={t("editor.assets.shadowBlur")} value={layer.shadowBlur ?? 0} min={0} max={120} step={1} shown={`${layer.shadowBlur ?? 0}px`} onChange={(v) => set({ shadowBlur: v })} />
              <Slider label={t("editor.assets.shadowX")} value={layer.shadowOffsetX ?? 0} min={-120} max={120} step={1} shown={`${layer.shadowOffsetX ?? 0}px`} onChange={(v) => set({ shadowOffsetX: v })} />
              <Slider label={t("editor.assets.shadowY")} value={layer.shadowOffsetY ?? 0} min={-120} max={120} step={1} shown={`${layer.shadowOffsetY ?? 0}px`} onChange={(v) => set({ shadowOffsetY: v })} />
              <Slider label={t("editor.assets.shadowOpacity")} value={layer.shadowOpacity ?? 1} min={0} max={1} step={0.01} shown={pct(layer.shadowOpacity ?? 1)} onChange={(v) => set({ shadowOpacity: v })} />
            </div>
          )}
        </Section>
        <Section title={t("editor.regionTabs.transition")}>
          <TransitionPanel
            transition={layer.transition}
            length={layer.endSeconds - layer.startSeconds}
            hint="transitionHintAsset"
            onChange={(transition) => {
              const { transition: _old, ...rest } = layer;
              replace(transition ? { ...rest, transition } : rest);
            }}
          />
        </Section>
      </div>
      <div className="modal-actions">
        <button type="button" className="button" onClick={cancel} data-testid="layer-cancel">
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="button button-primary"
          data-testid="layer-confirm"
          onClick={() => {
            onConfirm(layer, before.current);
            onClose();
          }}
        >
          {t("editor.assets.apply")}
        </button>
      </div>
      {fontsOpen && <FontManagerDialog onClose={() => setFontsOpen(false)} />}
    </Modal>
  );
}

const CROP_CORNERS: [Exclude<CropHandle, "move">, string, string][] = [
  ["nw", "0%", "0%"],
  ["ne", "100%", "0%"],
  ["sw", "0%", "100%"],
  ["se", "100%", "100%"],
];

/** The picture, dimmed, under its crop box: the body moves the box, a corner resizes it. */
function CropBox({ url, crop, onChange }: { url: string; crop: LayerCrop; onChange(crop: LayerCrop): void }) {
  const frame = useRef<HTMLDivElement>(null);
  const drag = useRef<{ handle: CropHandle; x: number; y: number; from: LayerCrop; width: number; height: number } | null>(null);
  const begin = (handle: CropHandle) => (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || !frame.current) return;
    event.preventDefault();
    event.stopPropagation();
    frame.current.setPointerCapture?.(event.pointerId);
    const rect = frame.current.getBoundingClientRect();
    drag.current = { handle, x: event.clientX, y: event.clientY, from: crop, width: Math.max(1, rect.width), height: Math.max(1, rect.height) };
  };
  const follow = (event: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    onChange(dragCrop(d.from, d.handle, (event.clientX - d.x) / d.width, (event.clientY - d.y) / d.height, MIN_CROP_PX / d.width, MIN_CROP_PX / d.height));
  };
  const end = () => void (drag.current = null);
  const box = { left: `${crop.cropLeft * 100}%`, top: `${crop.cropTop * 100}%`, right: `${crop.cropRight * 100}%`, bottom: `${crop.cropBottom * 100}%` };
  return (
    <div ref={frame} className="crop-box-frame" data-testid="crop-frame" style={{ position: "relative", maxWidth: 320, touchAction: "none", userSelect: "none" }} onPointerMove={follow} onPointerUp={end} onPointerCancel={end}>
      <img src={url} alt="" draggable={false} style={{ display: "block", width: "100%", opacity: 0.45 }} />
      <div data-testid="crop-box" style={{ position: "absolute", ...box, border: "2px solid #f2c14e", boxSizing: "border-box", cursor: "move", background: "rgba(255,255,255,0.08)" }} onPointerDown={begin("move")}>
        {CROP_CORNERS.map(([handle, left, top]) => (
          <span key={handle} data-testid={`crop-${handle}`} style={{ position: "absolute", left, top, width: 10, height: 10, margin: -5, background: "#f2c14e", cursor: "nwse-resize" }} onPointerDown={begin(handle)} />
        ))}
      </div>
    </div>
  );
}
