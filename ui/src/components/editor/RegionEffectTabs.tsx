// The region dialog's colour, transition and zoom tabs. The transition panel
// also serves layers and chat boxes: it edits one side at a time.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { GRADE_LOOKS, gradeCssFilter, gradeOf, lookGrade, normaliseGrade, selectedLook, type RegionGrade } from "../../domains/editor/grade";
import { typingTarget } from "../../domains/editor/history";
import { regionPresetCommands, type RegionPresets } from "../../domains/editor/regionPresets";
import {
  mirrorTransition,
  normaliseTransition,
  transitionOf,
  transitionSliderMax,
  TRANSITION_DIRECTIONS,
  TRANSITION_EASINGS,
  TRANSITION_KINDS,
  SAMPLE_LOOP_SECONDS,
  transitionSample,
  type RegionTransition,
  type TransitionSide,
  type TransitionState,
} from "../../domains/editor/transition";
import {
  curveY,
  keyIndexAt,
  MAX_ZOOM_SCALE,
  neighbourKeyTime,
  READY_ZOOM_MOVES,
  readyZoomMove,
  regionCentre,
  removeKeyAt,
  cornerScale,
  movedCamera,
  zoomSourceRect,
  type ZoomState,
  dragCurveKey,
  toggleCurveKey,
  setKeyAt,
  moveMaxScale,
  zoomKeyAction,
  zoomMoveToTrack,
  zoomStateAt,
  zoomTrackToMove,
  type RegionZoom,
  type ZoomEase,
} from "../../domains/editor/zoom";
import type { EditorRegionDraft } from "../../domains/editor/scenes";
import { PresetList } from "./PresetList";

const NO_PRESETS: RegionPresets = { grades: [], transitions: [], moves: [] };

/** The saved presets, read once and again after each change; a failed read shows none. */
function useRegionPresets() {
  const [presets, setPresets] = useState<RegionPresets>(NO_PRESETS);
  const reload = useCallback(() => {
    regionPresetCommands.list().then(
      (list) => setPresets({ ...NO_PRESETS, ...list }),
      () => setPresets(NO_PRESETS),
    );
  }, []);
  useEffect(reload, [reload]);
  const after = useCallback(<T,>(promise: Promise<T>) => promise.then((value) => (reload(), value)), [reload]);
  return { presets, after };
}

function Range({ label, value, shown, min, max, step = 1, disabled, onChange, testId }: { label: string; value: number; shown?: string; min: number; max: number; step?: number; disabled?: boolean; onChange(v: number): void; testId?: string }) {
  return (
    <label className="editor-slider small">
      <span>
        {label} <span className="muted">{shown ?? value}</span>
      </span>
      <input type="range" min={min} max={max} step={step} value={value} disabled={disabled} data-testid={testId} onChange={(event) => onChange(Number(event.currentTarget.value))} />
    </label>
  );
}

const round = (v: number, digits = 2) => Number(v.toFixed(digits));

/**
 * A small picture of part of a frame as a data URL: `rect` in fractions of the frame, `width`
 * pixels wide. Null when nothing can be drawn (no frame yet, no canvas).
 */
export function framePicture(frame: HTMLCanvasElement | null, rect: { x: number; y: number; width: number; height: number }, width: number): string | null {
  if (!frame || !(frame.width > 0) || !(frame.height > 0) || !(rect.width > 0) || !(rect.height > 0)) return null;
  const sw = rect.width * frame.width;
  const sh = rect.height * frame.height;
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(2, Math.round(width));
  canvas.height = Math.max(2, Math.round((width * sh) / sw));
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  try {
    ctx.drawImage(frame, rect.x * frame.width, rect.y * frame.height, sw, sh, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL("image/jpeg", 0.8);
  } catch {
    return null;
  }
}

const LOOK_SAMPLE = "linear-gradient(135deg, #e25b45, #f2c14e 40%, #4fa3d9 70%, #2d6a4f)";
const cssUrl = (url: string) => `url("${url.replace(/["\\]/g, "")}")`;

export function GradePanel({ grade, picture, onChange }: { grade: RegionGrade | undefined; /** The region's picture the looks are shown on. */ picture?: string | null; onChange(grade: RegionGrade | undefined): void }) {
  const { t } = useTranslation();
  const full = gradeOf(grade);
  const chosen = selectedLook(grade);
  const isNeutral = chosen === "none";
  const saved = useRegionPresets();
  const set = (change: Partial<RegionGrade>) => onChange(normaliseGrade({ ...full, ...change }));
  const looks = [{ id: "none", filter: "none" }, ...GRADE_LOOKS.map((look) => ({ id: look.id, filter: gradeCssFilter(look.values) }))];
  return (
    <div className="region-settings" data-testid="grade-panel">
      <div className="look-grid">
        {looks.map((look) => (
          <button
            key={look.id}
            type="button"
            className={chosen === look.id ? "look-card active" : "look-card"}
            aria-pressed={chosen === look.id}
            onClick={() => onChange(look.id === "none" ? undefined : normaliseGrade(lookGrade(look.id)))}
          >
            <span
              className="look-swatch"
              data-testid="look-swatch"
              style={{ filter: look.filter, background: picture ? `center / cover no-repeat ${cssUrl(picture)}` : LOOK_SAMPLE, display: "block", height: 28, borderRadius: 4 }}
            />
            {look.id === "none" ? t("editor.regionEffects.lookNone") : t(`editor.regionEffects.look_${look.id}`)}
          </button>
        ))}
      </div>
      <div className="region-grid">
        <Range label={t("editor.regionEffects.brightness")} value={Math.round(full.brightness * 100)} min={20} max={200} onChange={(v) => set({ brightness: v / 100 })} testId="grade-brightness" />
        <Range label={t("editor.regionEffects.contrast")} value={Math.round(full.contrast * 100)} min={0} max={200} onChange={(v) => set({ contrast: v / 100 })} />
        <Range label={t("editor.regionEffects.saturation")} value={Math.round(full.saturation * 100)} min={0} max={200} onChange={(v) => set({ saturation: v / 100 })} />
        <Range label={t("editor.regionEffects.hue")} value={Math.round(full.hue)} shown={`${Math.round(full.hue)}°`} min={-180} max={180} onChange={(v) => set({ hue: v })} />
        <Range label={t("editor.regionEffects.sepia")} value={Math.round(full.sepia * 100)} min={0} max={100} onChange={(v) => set({ sepia: v / 100 })} />
        <Range label={t("editor.regionEffects.invert")} value={Math.round(full.invert * 100)} min={0} max={100} onChange={(v) => set({ invert: v / 100 })} />
      </div>
      <div className="region-buttons">
        <button type="button" className="button" onClick={() => onChange(undefined)} disabled={!grade}>
          {t("editor.regionEffects.gradeReset")}
        </button>
      </div>
      <PresetList
        testId="grade-presets"
        presets={saved.presets.grades}
        saveBlocked={isNeutral ? t("editor.presetsList.gradeNeutral") : null}
        onApply={(preset) => onChange(normaliseGrade(preset.grade))}
        onSave={(name) => saved.after(regionPresetCommands.saveGrade(name, full))}
        onOverwrite={(preset) => saved.after(regionPresetCommands.updateGrade(preset.id, full))}
        onRename={(preset, newName) => saved.after(regionPresetCommands.renameGrade(preset.id, newName))}
        onDelete={(preset) => saved.after(regionPresetCommands.deleteGrade(preset.id))}
      />
    </div>
  );
}

const slides = (kind: string) => kind === "slide" || kind === "fadeSlide";
const zooms = (kind: string) => kind === "zoom" || kind === "fadeZoom";

/** The loop's phase (0..1), stepped once a frame while shown; still when the system asks for less motion. */
function useSamplePhase(): number {
  const [phase, setPhase] = useState(0.25);
  useEffect(() => {
    if (typeof window.requestAnimationFrame !== "function" || window.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return;
    let frame = 0;
    const started = performance.now();
    const step = (now: number) => {
      setPhase((((now - started) / 1000) % SAMPLE_LOOP_SECONDS) / SAMPLE_LOOP_SECONDS);
      frame = window.requestAnimationFrame(step);
    };
    frame = window.requestAnimationFrame(step);
    return () => window.cancelAnimationFrame(frame);
  }, []);
  return phase;
}

/** A kind button's small moving picture of what the kind does. */
function TransitionSampleBox({ state }: { state: TransitionState }) {
  return (
    <span className="transition-sample" aria-hidden="true" style={{ display: "inline-block", position: "relative", width: 20, height: 14, overflow: "hidden", borderRadius: 2, background: "rgba(255,255,255,0.12)", verticalAlign: "middle", marginRight: 6 }}>
      <span
        data-testid="transition-sample"
        style={{ position: "absolute", inset: 2, borderRadius: 2, background: "#4fa3d9", opacity: state.alpha, transform: `translate(${(state.dx * 100).toFixed(1)}%, ${(state.dy * 100).toFixed(1)}%) scale(${state.zoom.toFixed(3)})` }}
      />
    </span>
  );
}

export function TransitionPanel({
  transition,
  length,
  hint,
  onChange,
}: {
  transition: RegionTransition | undefined;
  /** Seconds the item lasts: the durations are capped by it. */
  length: number;
  hint?: "transitionHintAttached" | "transitionHintDetached" | "transitionHintAsset";
  onChange(transition: RegionTransition | undefined): void;
}) {
  const { t, i18n } = useTranslation();
  const [side, setSide] = useState<TransitionSide>("in");
  const saved = useRegionPresets();
  const full = transitionOf(transition);
  const kind = full[`${side}Kind`];
  const max = round(transitionSliderMax(length));
  const set = (change: Partial<RegionTransition>) => onChange(normaliseTransition({ ...full, ...change }));
  const field = <K extends "Kind" | "Duration" | "Easing" | "Zoom" | "Direction">(name: K) => `${side}${name}` as const;
  const phase = useSamplePhase();
  return (
    <div className="region-settings" data-testid="transition-panel">
      <div className="segmented">
        {(["in", "out"] as const).map((name) => (
          <button key={name} type="button" className={side === name ? "segment active" : "segment"} onClick={() => setSide(name)}>
            {t(name === "in" ? "editor.regionEffects.sideIn" : "editor.regionEffects.sideOut")}
          </button>
        ))}
      </div>
      <div className="region-buttons">
        {TRANSITION_KINDS.map((name) => (
          <button key={name} type="button" className={kind === name ? "button button-primary" : "button"} aria-pressed={kind === name} onClick={() => set({ [field("Kind")]: name })}>
            {name !== "none" && <TransitionSampleBox state={transitionSample(full, side, name, phase)} />}
            {t(`editor.regionEffects.kind_${name}`)}
          </button>
        ))}
      </div>
      {kind !== "none" && (
        <>
          {slides(kind) && (
            <label className="form-label small">
              {t("editor.regionEffects.direction")}
              <select className="text-field" value={full[field("Direction")]} onChange={(event) => set({ [field("Direction")]: event.currentTarget.value })}>
                {TRANSITION_DIRECTIONS.map((direction) => (
                  <option key={direction} value={direction}>
                    {t(`editor.regionEffects.direction_${direction}`)}
                  </option>
                ))}
              </select>
            </label>
          )}
          <Range
            label={t("editor.regionEffects.duration")}
            value={Math.min(full[field("Duration")], max)}
            shown={`${round(Math.min(full[field("Duration")], max))}s`}
            min={0.1}
            max={max}
            step={0.05}
            onChange={(v) => set({ [field("Duration")]: round(v) })}
            testId="transition-duration"
          />
          <p className="muted small">{t("editor.regionEffects.durationMax", { max: max.toLocaleString(i18n.language.startsWith("pt") ? "pt-BR" : "en") })}</p>
          {zooms(kind) && (
            <>
              <Range
                label={t("editor.regionEffects.zoomAmount")}
                value={Math.round(full[field("Zoom")] * 100)}
                shown={`${Math.round(full[field("Zoom")] * 100)}%`}
                min={100}
                max={200}
                onChange={(v) => set({ [field("Zoom")]: v / 100 })}
              />
              <label className="form-label small">
                {t("editor.regionEffects.easing")}
                <select className="text-field" value={full[field("Easing")]} onChange={(event) => set({ [field("Easing")]: event.currentTarget.value })}>
                  {TRANSITION_EASINGS.map((easing) => (
                    <option key={easing} value={easing}>
                      {t(`editor.regionEffects.easing_${easing}`)}
                    </option>
                  ))}
                </select>
              </label>
            </>
          )}
        </>
      )}
      <div className="region-buttons">
        <button type="button" className="button" onClick={() => onChange(normaliseTransition(mirrorTransition(full, side)))}>
          {t("editor.regionEffects.mirror")}
        </button>
        <button type="button" className="button" disabled={!transition} onClick={() => onChange(undefined)}>
          {t("editor.regionEffects.transitionReset")}
        </button>
      </div>
      {hint && <p className="muted small">{t(`editor.regionEffects.${hint}`)}</p>}
      <PresetList
        testId="transition-presets"
        presets={saved.presets.transitions}
        saveBlocked={transition ? null : t("editor.presetsList.transitionNone")}
        onApply={(preset) => onChange(normaliseTransition(preset.transition))}
        onSave={(name) => saved.after(regionPresetCommands.saveTransition(name, full))}
        onOverwrite={(preset) => saved.after(regionPresetCommands.updateTransition(preset.id, full))}
        onRename={(preset, newName) => saved.after(regionPresetCommands.renameTransition(preset.id, newName))}
        onDelete={(preset) => saved.after(regionPresetCommands.deleteTransition(preset.id))}
      />
    </div>
  );
}

const CURVE_W = 240;
const CURVE_H = 72;
const CURVE_SAMPLES = 121;
const EASES: ZoomEase[] = ["linear", "in", "out", "inOut", "hold"];

const CORNERS = [
  ["0%", "0%"],
  ["100%", "0%"],
  ["0%", "100%"],
  ["100%", "100%"],
] as const;
const pct = (v: number) => `${v * 100}%`;

/**
 * The whole source with the region's rest rectangle dashed and the camera box over it: dragging
 * the box moves the centre, a corner sets the level; the release writes the state at the needle.
 */
function ZoomFrameView({ region, state, aspect, picture, onCommit }: { region: EditorRegionDraft; state: ZoomState; aspect: number; picture?: string | null | undefined; onCommit(state: ZoomState): void }) {
  const view = useRef<HTMLDivElement>(null);
  const drag = useRef<{ kind: "move" | "corner"; x: number; y: number; from: ZoomState; rect: DOMRect } | null>(null);
  const [live, setLive] = useState<ZoomState | null>(null);
  const shown = live ?? state;
  const camera = zoomSourceRect(region, shown);
  const begin = (kind: "move" | "corner") => (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || !view.current) return;
    event.preventDefault();
    event.stopPropagation();
    view.current.setPointerCapture?.(event.pointerId);
    drag.current = { kind, x: event.clientX, y: event.clientY, from: shown, rect: view.current.getBoundingClientRect() };
    setLive(shown);
  };
  const follow = (event: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    if (d.kind === "move") {
      setLive(movedCamera(d.from, (event.clientX - d.x) / Math.max(1, d.rect.width), (event.clientY - d.y) / Math.max(1, d.rect.height)));
      return;
    }
    const box = zoomSourceRect(region, d.from);
    const centreX = d.rect.left + (box.x + box.width / 2) * d.rect.width;
    setLive({ ...d.from, scale: cornerScale(region.width, event.clientX - centreX, d.rect.width) });
  };
  const end = () => {
    if (drag.current && live) onCommit(live);
    drag.current = null;
    setLive(null);
  };
  return (
    <div
      ref={view}
      className="zoom-frame-view"
      data-testid="zoom-frame"
      style={{ position: "relative", width: "100%", maxWidth: 360, aspectRatio: String(aspect), background: picture ? `center / 100% 100% no-repeat ${cssUrl(picture)}` : "rgba(255,255,255,0.06)", touchAction: "none", userSelect: "none" }}
      onPointerMove={follow}
      onPointerUp={end}
      onPointerCancel={end}
    >
      <div style={{ position: "absolute", left: pct(region.x), top: pct(region.y), width: pct(region.width), height: pct(region.height), border: "1px dashed rgba(255,255,255,0.6)", pointerEvents: "none" }} />
      <div
        data-testid="zoom-camera"
        style={{ position: "absolute", left: pct(camera.x), top: pct(camera.y), width: pct(camera.width), height: pct(camera.height), border: "2px solid #f2c14e", cursor: "move", boxSizing: "border-box" }}
        onPointerDown={begin("move")}
      >
        {CORNERS.map(([left, top]) => (
          <span
            key={`${left}${top}`}
            data-testid="zoom-camera-corner"
            style={{ position: "absolute", left, top, width: 10, height: 10, margin: -5, background: "#f2c14e", cursor: "nwse-resize" }}
            onPointerDown={begin("corner")}
          />
        ))}
      </div>
    </div>
  );
}

export interface ZoomPanelProps {
  region: EditorRegionDraft;
  /** Width over height of the source, for the frame view (16:9 when unknown). */
  sourceAspect?: number | null;
  /** The whole source frame at the playhead, shown under the camera box. */
  sourcePicture?: string | null;
  /** Scene length and the needle in scene seconds. */
  length: number;
  needle: number;
  addKey: string;
  onNeedle(t: number): void;
  onChange(zoom: RegionZoom | undefined): void;
}

export function ZoomPanel({ region, sourceAspect, sourcePicture, length, needle, addKey, onNeedle, onChange }: ZoomPanelProps) {
  const { t } = useTranslation();
  const zoom = region.zoom;
  const centre = regionCentre(region);
  const state = zoomStateAt(zoom, needle, centre);
  const at = keyIndexAt(zoom, needle);
  const keys = zoom?.keys ?? [];
  const selected = at >= 0 ? keys[at]! : null;
  const saved = useRegionPresets();
  const write = (next: Partial<typeof state>) => onChange(setKeyAt(zoom, needle, { ...state, ...next }));
  const setKeyField = (change: Partial<(typeof keys)[number]>) => {
    if (at < 0) return;
    onChange({ keys: keys.map((key, i) => (i === at ? { ...key, ...change } : key)) });
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = zoomKeyAction({ key: event.key, ctrlKey: event.ctrlKey, metaKey: event.metaKey, altKey: event.altKey, typing: typingTarget(event.target) }, addKey);
      if (action === "add") onChange(setKeyAt(zoom, needle, state));
      else if (action === "remove" && at >= 0) onChange(removeKeyAt(zoom, needle));
      else return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [zoom, needle, state, at, addKey, onChange]);

  const timeOf = (clientX: number, target: Element) => {
    const box = target.getBoundingClientRect();
    return Math.min(Math.max(((clientX - box.left) / Math.max(1, box.width)) * length, 0), length);
  };
  // The key being dragged on the curve graph (its index follows the key when the order changes).
  const [dragging, setDragging] = useState<number | null>(null);
  const dragTo = (event: ReactPointerEvent<SVGSVGElement>) => {
    if (dragging === null || !zoom) return;
    const box = event.currentTarget.getBoundingClientRect();
    const height = ((event.clientY - box.top) / Math.max(1, box.height)) * CURVE_H;
    const moved = dragCurveKey(zoom, dragging, timeOf(event.clientX, event.currentTarget), height, length);
    setDragging(moved.index);
    onChange(moved.zoom);
    onNeedle(moved.zoom.keys[moved.index]!.t);
  };
  const points = Array.from({ length: CURVE_SAMPLES }, (_, i) => {
    const time = (i / (CURVE_SAMPLES - 1)) * length;
    return `${((i / (CURVE_SAMPLES - 1)) * CURVE_W).toFixed(1)},${curveY(zoomStateAt(zoom, time, centre).scale).toFixed(1)}`;
  }).join(" ");
  const xOf = (time: number) => (length > 0 ? (time / length) * CURVE_W : 0);
  const prev = neighbourKeyTime(zoom, needle, -1);
  const next = neighbourKeyTime(zoom, needle, 1);
  return (
    <div className="region-settings" data-testid="zoom-panel">
      <ZoomFrameView region={region} state={state} aspect={sourceAspect && sourceAspect > 0 ? sourceAspect : 16 / 9} picture={sourcePicture} onCommit={(next) => onChange(setKeyAt(zoom, needle, next))} />
      <svg
        className="zoom-curve"
        viewBox={`0 0 ${CURVE_W} ${CURVE_H}`}
        width="100%"
        height={CURVE_H}
        data-testid="zoom-curve"
        onClick={(event) => onNeedle(timeOf(event.clientX, event.currentTarget))}
        onDoubleClick={(event) => {
          const time = timeOf(event.clientX, event.currentTarget);
          onChange(setKeyAt(zoom, time, zoomStateAt(zoom, time, centre)));
        }}
        onContextMenu={(event) => {
          event.preventDefault();
          onChange(toggleCurveKey(zoom, timeOf(event.clientX, event.currentTarget), centre));
        }}
        onPointerMove={dragTo}
        onPointerUp={() => setDragging(null)}
        onPointerCancel={() => setDragging(null)}
      >
        <rect x={0} y={0} width={CURVE_W} height={72} fill="rgba(255,255,255,0.04)" />
        <polyline points={points} fill="none" stroke="currentColor" strokeWidth={1.5} />
        {keys.map((key, i) => (
          <circle
            key={i}
            cx={xOf(key.t)}
            cy={curveY(key.scale)}
            r={i === at ? 5 : 3.5}
            fill={i === at ? "#f2c14e" : "#4fa3d9"}
            data-testid="zoom-curve-key"
            style={{ cursor: "grab" }}
            onPointerDown={(event) => {
              if (event.button !== 0) return;
              event.stopPropagation();
              event.currentTarget.ownerSVGElement?.setPointerCapture?.(event.pointerId);
              setDragging(i);
              onNeedle(key.t);
            }}
          />
        ))}
        <line x1={xOf(needle)} x2={xOf(needle)} y1={0} y2={72} stroke="#e25b45" strokeWidth={1} />
      </svg>
      {keys.length === 0 ? (
        <p className="muted small">{t("editor.regionEffects.zoomNoKeys", { key: addKey.toUpperCase() })}</p>
      ) : (
        <p className="muted small">{t("editor.regionEffects.zoomKeyCount", { n: keys.length })}</p>
      )}
      <div className="region-buttons">
        <button type="button" className="icon-button" disabled={prev === null} title={t("editor.regionEffects.zoomPrevKey")} onClick={() => prev !== null && onNeedle(prev)}>
          <ChevronLeft size={16} />
        </button>
        <button type="button" className="button" onClick={() => write({})} data-testid="zoom-add-key">
          {t("editor.regionEffects.zoomAddKey")}
        </button>
        <button type="button" className="button" disabled={at < 0} onClick={() => onChange(removeKeyAt(zoom, needle))}>
          {t("editor.regionEffects.zoomRemoveKey")}
        </button>
        <button type="button" className="icon-button" disabled={next === null} title={t("editor.regionEffects.zoomNextKey")} onClick={() => next !== null && onNeedle(next)}>
          <ChevronRight size={16} />
        </button>
      </div>
      <div className="region-grid">
        <Range label={t("editor.regionEffects.zoomLevel")} value={Math.round(state.scale * 100)} shown={`${Math.round(state.scale * 100)}%`} min={100} max={MAX_ZOOM_SCALE * 100} onChange={(v) => write({ scale: v / 100 })} testId="zoom-level" />
        <Range label={t("editor.regionEffects.zoomX")} value={Math.round(state.x * 100)} min={0} max={100} onChange={(v) => write({ x: v / 100 })} />
        <Range label={t("editor.regionEffects.zoomY")} value={Math.round(state.y * 100)} min={0} max={100} onChange={(v) => write({ y: v / 100 })} />
      </div>
      {selected && (
        <div className="region-grid">
          <label className="form-label small">
            {t("editor.regionEffects.zoomCurve")}
            <select className="text-field" value={selected.ease ?? "inOut"} onChange={(event) => setKeyField({ ease: event.currentTarget.value as ZoomEase })}>
              {EASES.map((ease) => (
                <option key={ease} value={ease}>
                  {t(`editor.regionEffects.ease_${ease}`)}
                </option>
              ))}
            </select>
          </label>
          <Range label={t("editor.regionEffects.zoomBlur")} value={Math.round((selected.blur ?? 0) * 100)} shown={`${Math.round((selected.blur ?? 0) * 100)}%`} min={0} max={100} disabled={at === 0} onChange={(v) => setKeyField({ blur: v / 100 })} />
          {keys.length > 2 && at > 0 && (
            <button type="button" className="button" onClick={() => onChange({ keys: keys.map((key, i) => (i === 0 ? key : { ...key, blur: selected.blur ?? 0 })) })}>
              {t("editor.regionEffects.zoomBlurAll")}
            </button>
          )}
        </div>
      )}
      <h4 className="section-heading">{t("editor.regionEffects.zoomReady")}</h4>
      <div className="region-buttons">
        {READY_ZOOM_MOVES.map((move) => (
          <button
            key={move}
            type="button"
            className="button"
            onClick={() => {
              onChange(readyZoomMove(move, length, { x: state.x, y: state.y }));
              onNeedle(0);
            }}
          >
            {t(`editor.regionEffects.move_${move}`)}
          </button>
        ))}
      </div>
      <div className="region-buttons">
        <button type="button" className="button button-danger" disabled={!zoom} onClick={() => onChange(undefined)}>
          {t("editor.regionEffects.zoomClear")}
        </button>
      </div>
      <PresetList
        testId="move-presets"
        presets={saved.presets.moves}
        detail={(preset) => t("editor.presetsList.moveDetail", { n: preset.keys.length, max: moveMaxScale(preset.keys) })}
        saveBlocked={keys.length < 2 ? t("editor.presetsList.movesNeedKeys") : null}
        onApply={(preset) => {
          onChange(zoomMoveToTrack(preset.keys, length, centre));
          onNeedle(0);
        }}
        onSave={(name) => saved.after(regionPresetCommands.saveMove(name, zoomTrackToMove(zoom, length, centre)))}
        onRename={(preset, newName) => saved.after(regionPresetCommands.renameMove(preset.id, newName))}
        onDelete={(preset) => saved.after(regionPresetCommands.deleteMove(preset.id))}
      />
      {keys.length > 8 && <p className="muted small">{t("editor.presetsList.movesBusyHint")}</p>}
    </div>
  );
}

