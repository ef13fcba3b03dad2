// The caption's style controls and its designs.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorText } from "../../core/bridge";
import { deleteCaptionDesign, designNameTaken, filterDesigns, listCaptionDesigns, type CaptionDesign } from "../../domains/captions/designs";
import type { CaptionWord, RainbowMode } from "../../domains/captionFrames/model";
import { allWords } from "../../domains/captionFrames/timing";
import { buildCues, cueAt, sampleTranscript } from "../../domains/captions/cues";
import {
  applyDesignStyle,
  CHUNK_OPTIONS,
  FONT_SIZE_MAX,
  FONT_SIZE_MIN,
  type CaptionBoxStyle,
  type CaptionEditorStyle,
  type CaptionGlow,
  type CaptionShadow,
  type EntranceAnimation,
  type GlowTarget,
  type WordAnimation,
} from "../../domains/captions/style";
import { fontChoices } from "../../domains/fonts/editorFonts";
import { useFonts } from "../../domains/fonts/hooks";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";
import { useSampleClock } from "../../domains/captions/useSampleClock";
import { ConfirmDialog } from "../ConfirmDialog";
import { Modal } from "../Modal";
import { CaptionLook } from "./CaptionLook";

/** A colour field that commits a moment after the last change, or on leaving it. */
function ColorField({ label, value, onCommit }: { label: string; value: string; onCommit: (value: string) => void }) {
  const [draft, setDraft] = useState(value);
  // The parent re-renders while the video plays: the pending commit must not restart each time.
  const commitRef = useRef(onCommit);
  commitRef.current = onCommit;
  useEffect(() => setDraft(value), [value]);
  useEffect(() => {
    if (draft === value) return;
    const timer = setTimeout(() => commitRef.current(draft), 300);
    return () => clearTimeout(timer);
  }, [draft, value]);
  return (
    <label>
      {label}
      <input type="color" value={draft} onChange={(e) => setDraft(e.target.value)} onBlur={() => draft !== value && onCommit(draft)} />
    </label>
  );
}

/** A 0..100 slider of a value kept as 0..1. */
function PercentField({ label, value, onChange }: { label: string; value: number; onChange: (value: number) => void }) {
  return (
    <label>
      {label}
      <input type="range" min={0} max={100} value={Math.round(value * 100)} onChange={(e) => onChange(Number(e.target.value) / 100)} />
      <small>{Math.round(value * 100)}%</small>
    </label>
  );
}

function RangeField({ label, value, min, max, onChange, testId }: { label: string; value: number; min: number; max: number; onChange: (value: number) => void; testId?: string }) {
  return (
    <label>
      {label}
      <input type="range" min={min} max={max} value={value} onChange={(e) => onChange(Number(e.target.value))} data-testid={testId} />
    </label>
  );
}

/** A choice among fixed values, each named by its text under `textKey`. */
function ChoiceField<T extends string>({ label, value, choices, textKey, onChange, testId }: { label: string; value: T; choices: readonly T[]; textKey: string; onChange: (value: T) => void; testId?: string }) {
  const { t } = useTranslation();
  return (
    <label>
      {label}
      <select value={value} onChange={(e) => onChange(e.target.value as T)} data-testid={testId}>
        {choices.map((choice) => (
          <option key={choice} value={choice}>
            {t(`${textKey}.${choice}`)}
          </option>
        ))}
      </select>
    </label>
  );
}

function Group({ title, on, onToggle, testId, children }: { title: string; on: boolean; onToggle: (on: boolean) => void; testId: string; children: ReactNode }) {
  return (
    <fieldset className="caption-style-group" data-testid={testId}>
      <legend>
        <label>
          <input type="checkbox" checked={on} onChange={(e) => onToggle(e.target.checked)} /> {title}
        </label>
      </legend>
      {on && children}
    </fieldset>
  );
}

const RAINBOW_MODES: RainbowMode[] = ["palette", "spectrum", "custom"];
const ENTRANCES: EntranceAnimation[] = ["none", "pop", "fade", "slide"];
const WORD_ANIMATIONS: WordAnimation[] = ["none", "bounce"];
const GLOW_TARGETS: GlowTarget[] = ["both", "caption", "highlight"];
const NEW_RAINBOW_COLOR = "#ffffff";

/** The style controls on a plain style value; `onChange` gets each change as a partial style. */
export interface CaptionStyleControlsProps {
  style: CaptionEditorStyle;
  onChange(change: Partial<CaptionEditorStyle>): void;
}

// Memoised so that the playing video, which redraws the editor every frame, leaves the controls be.
export const CaptionStyleControls = memo(function CaptionStyleControls({ style, onChange: setStyle }: CaptionStyleControlsProps) {
  const { t } = useTranslation();
  const { fonts } = useFonts();
  const check = (key: "highlight" | "bold" | "italic" | "uppercase" | "karaoke", label: string) => (
    <label>
      <input type="checkbox" checked={style[key]} onChange={(e) => setStyle({ [key]: e.target.checked })} /> {label}
    </label>
  );
  const shadow = (change: Partial<CaptionShadow>) => setStyle({ shadow: { ...style.shadow, ...change } });
  const highlightBox = (change: Partial<CaptionBoxStyle>) => setStyle({ highlightBox: { ...style.highlightBox, ...change } });
  const captionBox = (change: Partial<CaptionBoxStyle>) => setStyle({ captionBox: { ...style.captionBox, ...change } });
  const glow = (change: Partial<CaptionGlow>) => setStyle({ glow: { ...style.glow, ...change } });
  const rainbowColors = (colors: string[]) => setStyle({ rainbowColors: colors });
  return (
    <div className="caption-style" data-testid="caption-style">
      <label>
        {t("caption.style.wordsPerChunk")}
        <select value={style.wordsPerChunk} onChange={(e) => setStyle({ wordsPerChunk: Number(e.target.value) })} data-testid="caption-words">
          {CHUNK_OPTIONS.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t("caption.style.lines")}
        <select value={style.maxLines} onChange={(e) => setStyle({ maxLines: Number(e.target.value) })}>
          {[1, 2, 3].map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t("caption.style.font")}
        <select value={style.fontFamily} onChange={(e) => setStyle({ fontFamily: e.target.value })} data-testid="caption-font">
          {fontChoices(fonts, style.fontFamily).map((font) => (
            <option key={font.family} value={font.family} style={{ fontFamily: font.family }}>
              {font.label}
            </option>
          ))}
        </select>
      </label>
      <label>
        {t("caption.style.size")}
        <input
          type="number"
          min={FONT_SIZE_MIN}
          max={FONT_SIZE_MAX}
          step={2}
          value={style.fontSize}
          onChange={(e) => {
            const size = Number(e.target.value);
            if (Number.isFinite(size)) setStyle({ fontSize: Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, Math.round(size / 2) * 2)) });
          }}
        />
      </label>
      <ColorField label={t("caption.style.color")} value={style.captionColor} onCommit={(captionColor) => setStyle({ captionColor })} />
      {check("highlight", t("caption.style.highlight"))}
      <ColorField label={t("caption.style.highlightColor")} value={style.highlightColor} onCommit={(highlightColor) => setStyle({ highlightColor })} />
      <Group title={t("caption.style.rainbow")} on={style.highlightRainbow} onToggle={(highlightRainbow) => setStyle({ highlightRainbow })} testId="caption-rainbow">
        <ChoiceField label={t("caption.style.rainbowMode")} value={style.rainbowMode} choices={RAINBOW_MODES} textKey="caption.style.rainbowModes" onChange={(rainbowMode) => setStyle({ rainbowMode })} testId="caption-rainbow-mode" />
        {style.rainbowMode === "custom" && (
          <div className="caption-rainbow-colors" data-testid="caption-rainbow-colors">
            {style.rainbowColors.map((color, i) => (
              <span key={i} className="caption-rainbow-color">
                <ColorField
                  label={String(i + 1)}
                  value={color}
                  onCommit={(next) => rainbowColors(style.rainbowColors.map((c, j) => (j === i ? next : c)))}
                />
                {style.rainbowColors.length > 1 && (
                  <button
                    type="button"
                    className="icon-button"
                    title={t("caption.style.removeColor")}
                    aria-label={t("caption.style.removeColor")}
                    onClick={() => rainbowColors(style.rainbowColors.filter((_, j) => j !== i))}
                  >
                    ×
                  </button>
                )}
              </span>
            ))}
            <button type="button" className="button" onClick={() => rainbowColors([...style.rainbowColors, NEW_RAINBOW_COLOR])} data-testid="caption-rainbow-add">
              {t("caption.style.addColor")}
            </button>
          </div>
        )}
      </Group>
      {check("bold", t("caption.style.bold"))}
      {check("italic", t("caption.style.italic"))}
      {check("uppercase", t("caption.style.uppercase"))}
      <RangeField label={t("caption.style.border")} value={style.borderWidth} min={0} max={60} onChange={(borderWidth) => setStyle({ borderWidth })} />
      <ColorField label={t("caption.style.borderColor")} value={style.borderColor} onCommit={(borderColor) => setStyle({ borderColor })} />
      <Group title={t("caption.style.shadow")} on={style.shadow.enabled} onToggle={(enabled) => shadow({ enabled })} testId="caption-shadow">
        <ColorField label={t("caption.style.shadowColor")} value={style.shadow.color} onCommit={(color) => shadow({ color })} />
        <RangeField label={t("caption.style.shadowBlur")} value={style.shadow.blur} min={0} max={100} onChange={(blur) => shadow({ blur })} />
        <RangeField label={t("caption.style.shadowX")} value={style.shadow.offsetX} min={-60} max={60} onChange={(offsetX) => shadow({ offsetX })} />
        <RangeField label={t("caption.style.shadowY")} value={style.shadow.offsetY} min={-60} max={60} onChange={(offsetY) => shadow({ offsetY })} />
        <PercentField label={t("caption.style.opacity")} value={style.shadow.opacity} onChange={(opacity) => shadow({ opacity })} />
      </Group>
      <Group title={t("caption.style.highlightBox")} on={style.highlightBox.enabled} onToggle={(enabled) => highlightBox({ enabled })} testId="caption-highlight-box">
        <ColorField label={t("caption.style.boxColor")} value={style.highlightBox.color} onCommit={(color) => highlightBox({ color })} />
        <PercentField label={t("caption.style.opacity")} value={style.highlightBox.opacity} onChange={(opacity) => highlightBox({ opacity })} />
      </Group>
      <Group title={t("caption.style.captionBox")} on={style.captionBox.enabled} onToggle={(enabled) => captionBox({ enabled })} testId="caption-caption-box">
        <ColorField label={t("caption.style.boxColor")} value={style.captionBox.color} onCommit={(color) => captionBox({ color })} />
        <RangeField label={t("caption.style.boxRadius")} value={style.captionBox.radius} min={0} max={100} onChange={(radius) => captionBox({ radius })} />
        <PercentField label={t("caption.style.opacity")} value={style.captionBox.opacity} onChange={(opacity) => captionBox({ opacity })} />
        <RangeField label={t("caption.style.boxPad")} value={style.captionBox.pad} min={0} max={100} onChange={(pad) => captionBox({ pad })} />
      </Group>
      <Group title={t("caption.style.glow")} on={style.glow.enabled} onToggle={(enabled) => glow({ enabled })} testId="caption-glow">
        <ColorField label={t("caption.style.glowColor")} value={style.glow.color} onCommit={(color) => glow({ color })} />
        <RangeField label={t("caption.style.glowIntensity")} value={style.glow.radius} min={0} max={100} onChange={(radius) => glow({ radius })} testId="caption-glow-intensity" />
        <ChoiceField label={t("caption.style.glowTarget")} value={style.glow.target} choices={GLOW_TARGETS} textKey="caption.style.glowTargets" onChange={(target) => glow({ target })} />
      </Group>
      <ChoiceField label={t("caption.style.entrance")} value={style.animEntrance} choices={ENTRANCES} textKey="caption.style.entrances" onChange={(animEntrance) => setStyle({ animEntrance })} testId="caption-entrance" />
      <ChoiceField label={t("caption.style.wordAnimation")} value={style.animWord} choices={WORD_ANIMATIONS} textKey="caption.style.wordAnimations" onChange={(animWord) => setStyle({ animWord })} testId="caption-word-animation" />
      {check("karaoke", t("caption.style.karaoke"))}
    </div>
  );
});

export function CaptionSaveDesignDialog({ editor, open, onOpenChange }: { editor: CaptionEditor; open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [designs, setDesigns] = useState<CaptionDesign[]>([]);
  useEffect(() => {
    if (open) listCaptionDesigns().then(setDesigns, () => setDesigns([]));
  }, [open]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("caption.style.saveDesign")} testId="caption-save-design">
      <label>
        {t("caption.style.designName")}
        <input value={name} onChange={(e) => setName(e.target.value)} data-testid="caption-design-name" />
      </label>
      {designNameTaken(designs, name) && <p className="hint">{t("caption.style.designReplaces")}</p>}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("caption.style.cancel")}
        </button>
        <button
          type="button"
          className="button primary"
          disabled={name.trim() === ""}
          onClick={() =>
            editor.saveDesign(name).then(
              () => onOpenChange(false),
              (error: unknown) => toast.error(errorText(error)),
            )
          }
        >
          {t("caption.style.save")}
        </button>
      </div>
    </Modal>
  );
}

const PREVIEW_FRAME_HEIGHT = 360;

/** The sample text in a design's look, as picking it would give, playing on the list's clock. */
function DesignPreview({ current, design, words, clock }: { current: CaptionEditorStyle; design: CaptionDesign; words: CaptionWord[]; clock: number }) {
  const { t } = useTranslation();
  const style = useMemo(() => applyDesignStyle(current, design.style), [current, design.style]);
  const cues = useMemo(() => buildCues(words, style.wordsPerChunk), [words, style.wordsPerChunk]);
  const shown = cueAt(cues, clock, true);
  return (
    <div className="caption-design-preview" data-testid="caption-design-preview" aria-label={t("caption.style.preview")}>
      {shown && (
        <CaptionLook
          style={style}
          words={shown.cue.words.map((word) => word.text)}
          active={shown.active}
          offset={shown.cue.offset}
          frameHeight={PREVIEW_FRAME_HEIGHT}
          chunkKey={shown.cue.start}
        />
      )}
    </div>
  );
}

export function CaptionDesignsDialog({ editor, open, onOpenChange }: { editor: CaptionEditor; open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const [designs, setDesigns] = useState<CaptionDesign[]>([]);
  const [search, setSearch] = useState("");
  const [deleting, setDeleting] = useState<CaptionDesign | null>(null);
  const reload = () => listCaptionDesigns().then(setDesigns, (error: unknown) => toast.error(errorText(error)));
  const sample = useMemo(() => allWords(sampleTranscript(t("caption.sampleText")).segments), [t]);
  const clock = useSampleClock(open);
  useEffect(() => {
    if (open) void reload();
  }, [open]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("caption.style.designs")} testId="caption-designs">
      <input placeholder={t("caption.style.search")} value={search} onChange={(e) => setSearch(e.target.value)} />
      <ul className="caption-design-list">
        {filterDesigns(designs, search).map((design) => (
          <li key={design.id}>
            <DesignPreview current={editor.style} design={design} words={sample} clock={clock} />
            <span className="caption-design-name">{design.name}</span>
            <button
              type="button"
              className="button"
              onClick={() => {
                editor.applyDesign(design);
                onOpenChange(false);
              }}
            >
              {t("caption.style.apply")}
            </button>
            <button
              type="button"
              className="button danger"
              onClick={() => {
                setDeleting(design);
              }}
            >
              {t("caption.style.delete")}
            </button>
          </li>
        ))}
      </ul>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(keep) => !keep && setDeleting(null)}
        title={`${t("caption.style.delete")}: ${deleting?.name ?? ""}`}
        description={t("caption.style.deleteDescription")}
        confirmLabel={t("caption.style.delete")}
        onConfirm={() => deleting && void deleteCaptionDesign(deleting.id).then(reload, (error: unknown) => toast.error(errorText(error)))}
      />
    </Modal>
  );
}
