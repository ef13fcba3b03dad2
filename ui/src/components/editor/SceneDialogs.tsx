// Dialogs of a scene: its overlay, its transition into the next scene, and
// the saved layouts (load as a new scene or onto the scene, save, rename, delete).
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { fileUrl } from "../../core/shell";
import { listen } from "../../core/bridge";
import { readFileBase64, splitFileName } from "../../core/fileData";
import { aspectMismatch, overlayCommands, presetCommands, presetHasZoom, type KeyframePreset, type SavedOverlay } from "../../domains/editor/presets";
import { SCENE_TRANSITION_KINDS, transitionCap, type EditorOverlay, type SceneTransition, type SceneTransitionKind } from "../../domains/editor/scenes";
import { ConfirmDialog } from "../ConfirmDialog";
import { Modal } from "../Modal";

const OVERLAY_ACCEPT = "image/png,image/jpeg,image/webp,image/gif";

/** The saved overlays, following the core's change event; a failed list is empty. */
export function useOverlays(): { overlays: SavedOverlay[]; path: string | null } {
  const [overlays, setOverlays] = useState<SavedOverlay[]>([]);
  const [path, setPath] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    overlayCommands.list().then((list) => alive && setOverlays(list), () => alive && setOverlays([]));
    overlayCommands.path().then((dir) => alive && setPath(dir), () => undefined);
    const stop = listen<SavedOverlay[]>("overlays://changed", (list) => setOverlays(Array.isArray(list) ? list : []));
    return () => {
      alive = false;
      stop();
    };
  }, []);
  return { overlays, path };
}

export function OverlayPickerDialog({ open, onOpenChange, current, onApply, overlays, path }: {
  open: boolean;
  onOpenChange(open: boolean): void;
  current: EditorOverlay | null;
  onApply(overlay: EditorOverlay | null): void;
  overlays: SavedOverlay[];
  path: string | null;
}) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState("");
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState<string | null>(current?.file ?? null);
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [removing, setRemoving] = useState<SavedOverlay | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(typed), 200);
    return () => window.clearTimeout(timer);
  }, [typed]);
  const shown = overlays.filter((overlay) => overlay.name.toLowerCase().includes(query.trim().toLowerCase()));
  const selected = overlays.find((overlay) => overlay.file === chosen) ?? null;
  const urlOf = (overlay: SavedOverlay) => (path ? fileUrl(`${path.replace(/[\\/]+$/, "")}/${overlay.file}`) : null);
  const upload = async (file: File) => {
    const { name, ext } = splitFileName(file.name);
    try {
      const saved = await overlayCommands.save(name, ext, await readFileBase64(file));
      setChosen(saved.file);
    } catch (error) {
      toast.error(String(error));
    }
  };
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("editor.overlay.title")} className="modal-wide" testId="overlay-dialog">
      <div className="editor-join-filters">
        <input className="text-field" placeholder={t("editor.overlay.search")} value={typed} onChange={(event) => setTyped(event.currentTarget.value)} />
        <button type="button" className="button" onClick={() => input.current?.click()}>
          {t("editor.overlay.add")}
        </button>
        <input
          ref={input}
          type="file"
          accept={OVERLAY_ACCEPT}
          hidden
          onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            event.currentTarget.value = "";
            if (file) void upload(file);
          }}
        />
      </div>
      {selected && urlOf(selected) && (
        <div className="overlay-preview">
          {selected.kind === "video" ? <video src={urlOf(selected)!} muted loop autoPlay /> : <img src={urlOf(selected)!} alt="" />}
        </div>
      )}
      <div className="choice-list">
        {shown.length === 0 && <p className="muted">{t("editor.overlay.empty")}</p>}
        {shown.map((overlay) => (
          <div key={overlay.id} className={["overlay-row", chosen === overlay.file ? "overlay-row-on" : ""].filter(Boolean).join(" ")}>
            {renaming?.id === overlay.id ? (
              <input
                className="text-field"
                autoFocus
                value={renaming.name}
                onChange={(event) => setRenaming({ id: overlay.id, name: event.currentTarget.value })}
                onBlur={() => {
                  const name = renaming.name.trim();
                  setRenaming(null);
                  if (name && name !== overlay.name) overlayCommands.rename(overlay.id, name).catch((error: unknown) => toast.error(String(error)));
                }}
                onKeyDown={(event) => event.key === "Enter" && (event.currentTarget as HTMLInputElement).blur()}
              />
            ) : (
              <button type="button" className="link-button overlay-name" onClick={() => setChosen(overlay.file)}>
                {overlay.name}
              </button>
            )}
            <button type="button" className="link-button small" onClick={() => setRenaming({ id: overlay.id, name: overlay.name })}>
              {t("editor.overlay.rename")}
            </button>
            <button type="button" className="link-button small" onClick={() => setRemoving(overlay)}>
              {t("editor.overlay.remove")}
            </button>
          </div>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => (onApply(null), onOpenChange(false))}>
          {t("editor.overlay.none")}
        </button>
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("editor.overlay.cancel")}
        </button>
        <button
          type="button"
          className="button button-primary"
          disabled={!selected}
          onClick={() => {
            if (selected) onApply({ file: selected.file, kind: selected.kind });
            onOpenChange(false);
          }}
        >
          {t("editor.overlay.apply")}
        </button>
      </div>
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(value) => !value && setRemoving(null)}
        title={t("editor.overlay.removeTitle")}
        description={t("editor.overlay.removeDescription")}
        confirmLabel={t("editor.overlay.remove")}
        onConfirm={() => removing && overlayCommands.remove(removing.id).catch((error: unknown) => toast.error(String(error)))}
      />
    </Modal>
  );
}

export function SceneTransitionDialog({ open, onOpenChange, current, outgoing, incoming, onApply }: {
  open: boolean;
  onOpenChange(open: boolean): void;
  current: SceneTransition | undefined;
  outgoing: number;
  incoming: number;
  onApply(transition: SceneTransition | undefined): void;
}) {
  const { t } = useTranslation();
  const cap = transitionCap(outgoing, incoming);
  const [kind, setKind] = useState<SceneTransitionKind | "cut">(current?.kind ?? "cut");
  const [duration, setDuration] = useState(Math.min(current?.duration ?? 0.6, cap));
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("editor.sceneTransition.title")} testId="transition-dialog">
      <div className="transition-kinds">
        <button type="button" className={kind === "cut" ? "chip chip-on" : "chip"} onClick={() => setKind("cut")}>
          {t("editor.sceneTransition.cut")}
        </button>
        {SCENE_TRANSITION_KINDS.map((name) => (
          <button key={name} type="button" className={kind === name ? "chip chip-on" : "chip"} onClick={() => setKind(name)}>
            {t(`editor.sceneTransition.kind_${name}`)}
          </button>
        ))}
      </div>
      {kind !== "cut" && (
        <label className="editor-slider small">
          <span>
            {t("editor.sceneTransition.duration")} <span className="muted">{duration.toFixed(2)}s</span>
          </span>
          <input type="range" min={0.1} max={cap} step={0.05} value={duration} onChange={(event) => setDuration(Number(event.currentTarget.value))} />
        </label>
      )}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("editor.sceneTransition.cancel")}
        </button>
        <button
          type="button"
          className="button button-primary"
          onClick={() => {
            onApply(kind === "cut" ? undefined : { kind, duration: Math.min(duration, cap) });
            onOpenChange(false);
          }}
        >
          {t("editor.sceneTransition.apply")}
        </button>
      </div>
    </Modal>
  );
}

/** The saved layouts; a failed list is empty. */
export function usePresets(): { presets: KeyframePreset[]; reload(): void } {
  const [presets, setPresets] = useState<KeyframePreset[]>([]);
  const [version, setVersion] = useState(0);
  useEffect(() => {
    let alive = true;
    presetCommands.list().then((list) => alive && setPresets(list), () => alive && setPresets([]));
    return () => {
      alive = false;
    };
  }, [version]);
  return { presets, reload: () => setVersion((v) => v + 1) };
}

export function PresetsDialog({ open, onOpenChange, presets, outW, outH, onLoad, reload }: {
  open: boolean;
  onOpenChange(open: boolean): void;
  presets: KeyframePreset[];
  outW: number;
  outH: number;
  onLoad(preset: KeyframePreset, asNewScene: boolean): void;
  reload(): void;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [removing, setRemoving] = useState<KeyframePreset | null>(null);
  const shown = useMemo(() => presets.filter((preset) => preset.name.toLowerCase().includes(query.trim().toLowerCase())), [presets, query]);
  const load = (preset: KeyframePreset, asNew: boolean) => {
    if (aspectMismatch(preset, outW, outH)) toast.warning(t("editor.presetAspectMismatch"));
    onLoad(preset, asNew);
    onOpenChange(false);
  };
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("editor.presets.title")} className="modal-wide" testId="presets-dialog">
      <input className="text-field" placeholder={t("editor.presets.search")} value={query} onChange={(event) => setQuery(event.currentTarget.value)} />
      <div className="choice-list">
        {shown.length === 0 && <p className="muted">{t("editor.presets.empty")}</p>}
        {shown.map((preset) => (
          <div key={preset.id} className="overlay-row" data-testid="preset-row">
            {renaming?.id === preset.id ? (
              <input
                className="text-field"
                autoFocus
                value={renaming.name}
                onChange={(event) => setRenaming({ id: preset.id, name: event.currentTarget.value })}
                onBlur={() => {
                  const name = renaming.name.trim();
                  setRenaming(null);
                  if (name && name !== preset.name) presetCommands.rename(preset.id, name).then(reload, (error: unknown) => toast.error(String(error)));
                }}
                onKeyDown={(event) => event.key === "Enter" && (event.currentTarget as HTMLInputElement).blur()}
              />
            ) : (
              <span className="overlay-name">{preset.name}</span>
            )}
            {aspectMismatch(preset, outW, outH) && <span className="badge">{t("editor.presetAspectBadge")}</span>}
            {presetHasZoom(preset) && <span className="badge">{t("editor.presetHasZoom")}</span>}
            <button type="button" className="link-button small" onClick={() => load(preset, true)}>
              {t("editor.presets.asNewScene")}
            </button>
            <button type="button" className="link-button small" onClick={() => load(preset, false)}>
              {t("editor.presets.onScene")}
            </button>
            <button type="button" className="link-button small" onClick={() => setRenaming({ id: preset.id, name: preset.name })}>
              {t("editor.presets.rename")}
            </button>
            <button type="button" className="link-button small" onClick={() => setRemoving(preset)}>
              {t("editor.presets.remove")}
            </button>
          </div>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => onOpenChange(false)}>
          {t("editor.presets.cancel")}
        </button>
      </div>
      <ConfirmDialog
        open={removing !== null}
        onOpenChange={(value) => !value && setRemoving(null)}
        title={t("editor.presets.removeTitle")}
        description={t("editor.presets.removeDescription")}
        confirmLabel={t("editor.presets.remove")}
        onConfirm={() => removing && presetCommands.remove(removing.id).then(reload, (error: unknown) => toast.error(String(error)))}
      />
    </Modal>
  );
}

/** Asks a name for a new layout, or whether to overwrite the scene's own layout. */
export function SavePresetDialog({ open, onOpenChange, linked, defaultName, onSaveNew, onOverwrite }: {
  open: boolean;
  onOpenChange(open: boolean): void;
  linked: boolean;
  defaultName: string;
  onSaveNew(name: string): void;
  onOverwrite(): void;
}) {
  const { t } = useTranslation();
  const [asking, setAsking] = useState(linked);
  const [name, setName] = useState(defaultName);
  useEffect(() => {
    if (open) {
      setAsking(linked);
      setName(defaultName);
    }
  }, [open, linked, defaultName]);
  return (
    <Modal open={open} onOpenChange={onOpenChange} title={t("editor.presets.saveTitle")} description={asking ? t("editor.presets.saveHow") : undefined} className="modal-narrow" testId="save-preset-dialog">
      {asking ? (
        <div className="modal-actions">
          <button type="button" className="button" onClick={() => setAsking(false)}>
            {t("editor.presets.saveAsNew")}
          </button>
          <button type="button" className="button button-primary" onClick={() => (onOverwrite(), onOpenChange(false))}>
            {t("editor.presets.overwrite")}
          </button>
        </div>
      ) : (
        <>
          <input className="text-field" autoFocus placeholder={t("editor.presets.saveName")} value={name} onChange={(event) => setName(event.currentTarget.value)} data-testid="preset-name" />
          <div className="modal-actions">
            <button type="button" className="button" onClick={() => onOpenChange(false)}>
              {t("editor.presets.cancel")}
            </button>
            <button type="button" className="button button-primary" disabled={name.trim() === ""} onClick={() => (onSaveNew(name.trim()), onOpenChange(false))}>
              {t("editor.presets.save")}
            </button>
          </div>
        </>
      )}
    </Modal>
  );
}
