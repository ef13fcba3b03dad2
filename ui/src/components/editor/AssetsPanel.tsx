// The "Mídias" tab: the chooser of new layers (picture, shape, text, saved
// media and groups), the lane of layer windows, the stack of layer cards and
// the saving of layers and groups to the user's library.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { arrayMove, SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { Copy, Image, Magnet, Pencil, Plus, Save, Settings2, Shapes, Trash2, Type } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { fileUrl } from "../../core/shell";
import {
  assetFilePath,
  copyLayer,
  groupOf,
  imageConfigOf,
  imageTransforms,
  layerFromSaved,
  layersFromGroup,
  newLayerWindow,
  pictureLayer,
  saveAssetArgs,
  shapeLayer,
  textLayer,
  updateAssetFileArgs,
  type EditorAssetDraft,
  type SavedAsset,
} from "../../domains/editor/assets";
import { assetCanvasWidth, groupNamed, nextGroupName, savedAssetByFile, withGroup, type AssetGroup } from "../../domains/editor/layers";
import { layerFile, pickedFileUrl } from "../../domains/editor/layerStaging";
import { sortDropped } from "../../domains/editor/droppedFiles";
import { dragBar, MIN_WINDOW, snapTime } from "../../domains/editor/ranges";
import { assetCommands, useSavedAssets } from "../../domains/editor/savedAssets";
import { formatTimeMs, parseTimeMs, prefixedUid } from "../../domains/editor/time";
import { Modal } from "../Modal";
import { LayerDialog } from "./LayerDialog";
import type { EditorLayersApi } from "./useEditorLayers";

export const PICTURE_ACCEPT = "image/png,image/jpeg,image/webp,image/gif";

export interface AssetsPanelProps {
  api: EditorLayersApi;
  duration: number;
  time: number;
  outW: number;
  outH: number;
  /** The chooser is open for a new layer at this time (the "m" key opens it at the playhead). */
  chooserAt: number | null;
  onChooser(at: number | null): void;
  onError(text: string | null): void;
  /** Audio files dropped on the tab, to become tracks at `at`. */
  onAudioFiles?(files: File[], at: number): void;
}

/** The aspect of a picture, or null when it cannot be decoded. */
function pictureAspect(url: string): Promise<number | null> {
  return new Promise((resolve) => {
    const image = new window.Image();
    image.onload = () => resolve(image.naturalWidth > 0 && image.naturalHeight > 0 ? image.naturalWidth / image.naturalHeight : null);
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

const message = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

const carriesFiles = (event: React.DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");

export function AssetsPanel({ api, duration, time, outW, outH, chooserAt, onChooser, onError, onAudioFiles }: AssetsPanelProps) {
  const { t } = useTranslation();
  const { assets, assetsPath } = useSavedAssets();
  const [groups, setGroups] = useState<AssetGroup[]>([]);
  const [editing, setEditing] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  const [groupName, setGroupName] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [magnet, setMagnet] = useState(true);
  const [dropping, setDropping] = useState(false);
  const file = useRef<HTMLInputElement>(null);
  const canvasWidth = assetCanvasWidth(outW, outH);
  const { layers, selected } = api;

  const reloadGroups = useCallback(() => {
    assetCommands.groups().then(setGroups, (reason: unknown) => console.error("[editor] asset groups failed to load", reason));
  }, []);
  useEffect(reloadGroups, [reloadGroups]);

  const windowAt = (at: number) => {
    const window = newLayerWindow(duration, at);
    if (!window) toast(t("editor.assets.noRoom"));
    return window;
  };
  const place = (make: (window: { startSeconds: number; endSeconds: number }) => EditorAssetDraft | null) => {
    const window = windowAt(chooserAt ?? time);
    onChooser(null);
    if (!window) return;
    const layer = make(window);
    if (layer) api.add([layer]);
  };
  const pickPicture = async (picked: File) => {
    const window = windowAt(chooserAt ?? time);
    onChooser(null);
    if (!window) return;
    const url = pickedFileUrl(picked);
    const aspect = await pictureAspect(url);
    api.add([pictureLayer(picked.name, url, aspect, outW / outH, window)]);
  };
  // Dropped files: pictures become layers at the playhead (all of them selected), audio files tracks.
  const takeDropped = async (files: File[]) => {
    const { picture, audio, video, other } = sortDropped(files);
    const at = time;
    if (picture.length > 0) {
      const window = windowAt(at);
      if (window) {
        const made = await Promise.all(picture.map(async (picked) => {
          const url = pickedFileUrl(picked);
          return pictureLayer(picked.name, url, await pictureAspect(url), outW / outH, window);
        }));
        api.add(made);
      }
    }
    if (audio.length > 0) onAudioFiles?.(audio, at);
    if (video.length > 0) toast.error(t("editor.assets.dropVideo"));
    if (other.length > 0) toast.error(t("editor.assets.dropRefused", { names: other.map((f) => f.name).join(", ") }));
  };
  const placeGroup = (group: AssetGroup) => {
    onChooser(null);
    if (!(duration > 0)) return;
    api.add(layersFromGroup(group, assetsPath, chooserAt ?? time, duration, fileUrl));
  };

  // Saving: a new asset, or the saved one overwritten (it must still be in the library).
  const saveLayer = async (layer: EditorAssetDraft, how: "new" | "overwrite"): Promise<EditorAssetDraft | null> => {
    onError(null);
    try {
      const drawn = await layerFile(layer, canvasWidth);
      if (!drawn) return null;
      if (how === "overwrite" && layer.savedFile) {
        // The library as it is now: the asset may have been deleted since the list was shown.
        const found = savedAssetByFile(await assetCommands.list(), layer.savedFile);
        if ("error" in found) {
          onError(found.error);
          return null;
        }
        await assetCommands.updateFile(updateAssetFileArgs(found.id, layer, drawn));
        toast.success(t("editor.assets.saved"));
        return layer;
      }
      const saved = await assetCommands.save(saveAssetArgs(layer, drawn));
      const next = { ...layer, savedFile: saved.file };
      api.update(layer.uid, { savedFile: saved.file }, "live");
      toast.success(t("editor.assets.saved"));
      return next;
    } catch (reason) {
      onError(message(reason));
      return null;
    }
  };

  // A confirmed dialog on a saved layer keeps the library in step.
  const confirmed = (layer: EditorAssetDraft) => {
    if (!layer.savedFile) return;
    if (layer.kind === "shape" || layer.kind === "text") {
      void saveLayer(layer, "overwrite");
      return;
    }
    const found = savedAssetByFile(assets, layer.savedFile);
    if ("error" in found) return;
    assetCommands.updateTransforms(found.id, imageTransforms(layer), imageConfigOf(layer)).catch((reason: unknown) => onError(message(reason)));
  };

  const saveGroup = async (name: string) => {
    onError(null);
    const members: EditorAssetDraft[] = [];
    for (const layer of layers.filter((l) => selected.has(l.uid))) {
      const saved = layer.savedFile ? layer : await saveLayer(layer, "new");
      if (saved) members.push(saved);
    }
    const existing = groupNamed(groups, name);
    const group = groupOf(existing?.id ?? prefixedUid("grp"), name, members);
    const next = withGroup(groups, group);
    try {
      await assetCommands.setGroups(next);
      setGroups(next);
      toast.success(t("editor.assets.groupSaved", { name: group.name }));
      api.setSelected(new Set());
    } catch (reason) {
      onError(message(reason));
    }
  };

  const deleteGroup = async (id: string) => {
    const next = groups.filter((group) => group.id !== id);
    try {
      await assetCommands.setGroups(next);
      setGroups(next);
    } catch (reason) {
      onError(message(reason));
    }
  };

  const editingLayer = layers.find((layer) => layer.uid === editing);
  const askingLayer = layers.find((layer) => layer.uid === asking);
  return (
    <div
      className={dropping ? "assets-panel dropping" : "assets-panel"}
      data-testid="assets-panel"
      onDragOver={(event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        if (!dropping) setDropping(true);
      }}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDropping(false);
      }}
      onDrop={(event) => {
        if (!carriesFiles(event)) return;
        // The page must not open the file, and the window's own drop area must not take it.
        event.preventDefault();
        event.stopPropagation();
        setDropping(false);
        if (duration > 0) void takeDropped(Array.from(event.dataTransfer.files));
      }}
    >
      {dropping && (
        <div className="assets-drop-hint" data-testid="assets-drop-hint">
          {t("editor.assets.dropHint")}
        </div>
      )}
      <div className="region-buttons">
        <button type="button" className="button button-primary" disabled={!(duration > 0)} onClick={() => onChooser(time)} data-testid="assets-add">
          <Plus size={14} /> {t("editor.addAsset")}
        </button>
        <button type="button" className={magnet ? "button button-primary" : "button"} aria-pressed={magnet} onClick={() => setMagnet(!magnet)} title={t("editor.assets.magnet")} data-testid="assets-magnet">
          <Magnet size={14} />
        </button>
        {selected.size >= 2 && (
          <button type="button" className="button" onClick={() => setGroupName(nextGroupName(groups))} data-testid="assets-save-group">
            {t("editor.assets.saveGroup", { count: selected.size })}
          </button>
        )}
      </div>
      <input
        ref={file}
        type="file"
        accept={PICTURE_ACCEPT}
        hidden
        data-testid="assets-file"
        onChange={(event) => {
          const picked = event.currentTarget.files?.[0];
          event.currentTarget.value = "";
          if (picked) void pickPicture(picked);
        }}
      />
      <LayerLane api={api} duration={duration} magnet={magnet} onAddAt={(at) => onChooser(at)} />
      <LayerCards api={api} duration={duration} time={time} onEdit={setEditing} onSave={(layer) => (layer.savedFile ? setAsking(layer.uid) : void saveLayer(layer, "new"))} />
      {chooserAt !== null && (
        <Modal
          open
          onOpenChange={(open) => !open && onChooser(null)}
          title={t("editor.addAsset")}
          testId="assets-chooser"
          onEscapeKeyDown={(event) => {
            // Escape in a name being edited leaves only the edit.
            if (renaming === null) return;
            event.preventDefault();
            setRenaming(null);
          }}
        >
          <div className="region-buttons">
            <button type="button" className="button" onClick={() => file.current?.click()} data-testid="chooser-picture">
              <Image size={14} /> {t("editor.assets.choosePicture")}
            </button>
            <button type="button" className="button" onClick={() => place((window) => shapeLayer("rectangle", window))} data-testid="chooser-shape">
              <Shapes size={14} /> {t("editor.assets.chooseShape")}
            </button>
            <button type="button" className="button" onClick={() => place((window) => textLayer(t("editor.assets.newText"), window))} data-testid="chooser-text">
              <Type size={14} /> {t("editor.assets.chooseText")}
            </button>
          </div>
          <h4 className="small">{t("editor.assets.savedTitle")}</h4>
          {assets.length === 0 && groups.length === 0 && <p className="muted small">{t("editor.assets.savedEmpty")}</p>}
          <ul className="saved-assets">
            {assets.map((saved: SavedAsset) =>
              renaming === saved.id ? (
                <SavedAssetRename key={saved.id} saved={saved} onDone={() => setRenaming(null)} />
              ) : (
                <li key={saved.id} className="region-grid" data-testid="saved-asset">
                  <button type="button" className="button" onClick={() => place((window) => layerFromSaved(saved, fileUrl(assetFilePath(assetsPath, saved.file)), window))}>
                    {saved.name}
                  </button>
                  <span className="muted small">{t(`editor.assets.kind_${saved.kind}`)}</span>
                  <button type="button" className="icon-button" title={t("editor.assets.rename")} onClick={() => setRenaming(saved.id)} data-testid="saved-asset-rename">
                    <Pencil size={14} />
                  </button>
                  <button type="button" className="icon-button" title={t("editor.assets.delete")} onClick={() => assetCommands.remove(saved.id).catch((reason: unknown) => onError(message(reason)))}>
                    <Trash2 size={14} />
                  </button>
                </li>
              ),
            )}
            {groups.map((group) => (
              <li key={group.id} className="region-grid" data-testid="saved-group">
                <button type="button" className="button" onClick={() => placeGroup(group)}>
                  {group.name}
                </button>
                <span className="muted small">{t("editor.assets.groupCount", { count: group.items.length })}</span>
                <button type="button" className="icon-button" title={t("editor.assets.delete")} onClick={() => void deleteGroup(group.id)}>
                  <Trash2 size={14} />
                </button>
              </li>
            ))}
          </ul>
        </Modal>
      )}
      {editingLayer && (
        <LayerDialog
          layer={editingLayer}
          onLive={(layer) => api.live(api.layers.map((l) => (l.uid === layer.uid ? layer : l)))}
          onConfirm={(layer, before) => {
            api.live(api.layers.map((l) => (l.uid === layer.uid ? before : l)));
            api.change(api.layers.map((l) => (l.uid === layer.uid ? layer : l)));
            confirmed(layer);
          }}
          onClose={() => setEditing(null)}
        />
      )}
      {askingLayer && (
        <Modal open onOpenChange={(open) => !open && setAsking(null)} title={t("editor.assets.saveAsk")} className="modal-narrow" testId="assets-save-ask">
          <div className="modal-actions">
            <button
              type="button"
              className="button"
              data-testid="assets-save-new"
              onClick={() => {
                setAsking(null);
                void saveLayer(askingLayer, "new");
              }}
            >
              {t("editor.assets.saveNew")}
            </button>
            <button
              type="button"
              className="button button-primary"
              data-testid="assets-overwrite"
              onClick={() => {
                setAsking(null);
                void saveLayer(askingLayer, "overwrite");
              }}
            >
              {t("editor.assets.overwrite")}
            </button>
          </div>
        </Modal>
      )}
      {groupName !== null && (
        <Modal open onOpenChange={(open) => !open && setGroupName(null)} title={t("editor.assets.saveGroup", { count: selected.size })} className="modal-narrow" testId="assets-group-dialog">
          <input className="text-field" value={groupName} onChange={(event) => setGroupName(event.currentTarget.value)} data-testid="assets-group-name" autoFocus />
          {groupNamed(groups, groupName) && (
            <p className="warning-text small" data-testid="assets-group-taken">
              {t("editor.assets.groupTaken")}
            </p>
          )}
          <div className="modal-actions">
            <button type="button" className="button" onClick={() => setGroupName(null)}>
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="button button-primary"
              disabled={groupName.trim() === ""}
              data-testid="assets-group-confirm"
              onClick={() => {
                const name = groupName;
                setGroupName(null);
                void saveGroup(name);
              }}
            >
              {t("editor.assets.saveGroupConfirm")}
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}

/**
 * A saved medium's name edited in place: Enter or "Salvar" renames it (trimmed, only when it changed),
 * "Cancelar" (or Escape, through the chooser) leaves it; the core's refusal stays under the field.
 */
function SavedAssetRename({ saved, onDone }: { saved: SavedAsset; onDone(): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(saved.name);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const ready = trimmed !== "" && trimmed !== saved.name && !busy;
  const save = async () => {
    if (!ready) return;
    setBusy(true);
    setError(null);
    try {
      await assetCommands.rename(saved.id, trimmed);
      onDone();
    } catch (reason) {
      setError(message(reason));
      setBusy(false);
    }
  };
  return (
    <li className="saved-asset-rename" data-testid="saved-asset-renaming">
      <div className="region-grid">
        <input
          className="text-field"
          value={name}
          aria-label={t("editor.assets.renameField")}
          placeholder={t("editor.assets.renamePlaceholder")}
          autoFocus
          data-testid="saved-asset-name"
          onChange={(event) => setName(event.currentTarget.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void save();
            }
          }}
        />
        <button type="button" className="button" onClick={onDone} data-testid="saved-asset-rename-cancel">
          {t("common.cancel")}
        </button>
        <button type="button" className="button button-primary" disabled={!ready} onClick={() => void save()} data-testid="saved-asset-rename-save">
          {t("editor.assets.renameSave")}
        </button>
      </div>
      {error && (
        <p className="error-text small" role="alert" data-testid="saved-asset-rename-error">
          {error}
        </p>
      )}
    </li>
  );
}

type LaneDrag = { uid: string; part: "body" | "start" | "end"; grab: number; origin: EditorAssetDraft[] };

/** One row per layer, the topmost first; bars move and resize, the empty lane adds a layer there. */
function LayerLane({ api, duration, magnet, onAddAt }: { api: EditorLayersApi; duration: number; magnet: boolean; onAddAt(at: number): void }) {
  const lane = useRef<HTMLDivElement>(null);
  const drag = useRef<LaneDrag | null>(null);
  const pct = (v: number) => `${(duration > 0 ? (v / duration) * 100 : 0).toFixed(3)}%`;
  const timeAt = (clientX: number) => {
    const box = lane.current?.getBoundingClientRect();
    if (!box || !(box.width > 0) || !(duration > 0)) return 0;
    return Math.min(Math.max(((clientX - box.left) / box.width) * duration, 0), duration);
  };
  const pxPerSecond = () => (lane.current && duration > 0 ? lane.current.getBoundingClientRect().width / duration : 0);
  const move = (clientX: number, modifier: boolean) => {
    const active = drag.current;
    if (!active) return;
    const at = timeAt(clientX);
    const self = active.origin.find((layer) => layer.uid === active.uid)!;
    const others = active.origin.filter((layer) => layer.uid !== active.uid);
    const together = !modifier && api.selected.has(active.uid) && api.selected.size > 1;
    if (active.part === "body") {
      if (together) {
        const moving = active.origin.filter((layer) => api.selected.has(layer.uid));
        const low = Math.min(...moving.map((layer) => layer.startSeconds));
        const high = Math.max(...moving.map((layer) => layer.endSeconds));
        const delta = Math.min(Math.max(at - active.grab - self.startSeconds, -low), duration - high);
        api.live(active.origin.map((layer) => (api.selected.has(layer.uid) ? { ...layer, startSeconds: layer.startSeconds + delta, endSeconds: layer.endSeconds + delta } : layer)));
        return;
      }
      const window = dragBar(self, at - active.grab, others, duration, pxPerSecond(), magnet);
      api.live(active.origin.map((layer) => (layer.uid === active.uid ? { ...layer, ...window } : layer)));
      return;
    }
    const targets = [0, duration, ...others.flatMap((layer) => [layer.startSeconds, layer.endSeconds])];
    const edge = snapTime(at, targets, pxPerSecond(), magnet);
    const window =
      active.part === "start"
        ? { startSeconds: Math.max(0, Math.min(edge, self.endSeconds - MIN_WINDOW)) }
        : { endSeconds: Math.min(duration, Math.max(edge, self.startSeconds + MIN_WINDOW)) };
    api.live(active.origin.map((layer) => (layer.uid === active.uid ? { ...layer, ...window } : layer)));
  };
  const shown = [...api.layers].reverse();
  return (
    <div
      ref={lane}
      className="layer-lane"
      data-testid="layer-lane"
      style={{ position: "relative", minHeight: 28, borderRadius: 6, background: "rgba(255,255,255,0.06)" }}
      onClick={(event) => {
        if (event.target === event.currentTarget) onAddAt(timeAt(event.clientX));
      }}
      onPointerMove={(event) => move(event.clientX, event.shiftKey || event.ctrlKey || event.metaKey)}
      onPointerUp={() => {
        drag.current = null;
      }}
    >
      {shown.map((layer) => {
        const start = (part: LaneDrag["part"]) => (event: React.PointerEvent) => {
          event.stopPropagation();
          (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
          if (!api.selected.has(layer.uid)) api.select(layer.uid, event.shiftKey || event.ctrlKey || event.metaKey);
          api.snapshot();
          drag.current = { uid: layer.uid, part, grab: timeAt(event.clientX) - layer.startSeconds, origin: api.layers };
        };
        const isSelected = api.selected.has(layer.uid);
        return (
          <div key={layer.uid} style={{ position: "relative", height: 22, margin: "3px 0" }} onClick={(event) => event.target === event.currentTarget && onAddAt(timeAt(event.clientX))}>
            <div
              className={isSelected ? "layer-bar selected" : "layer-bar"}
              data-testid="layer-bar"
              data-uid={layer.uid}
              style={{
                position: "absolute",
                top: 0,
                bottom: 0,
                left: pct(layer.startSeconds),
                width: pct(layer.endSeconds - layer.startSeconds),
                background: layer.accentColor ?? "rgba(59,130,246,0.55)",
                border: isSelected ? "1px solid #f2c14e" : "none",
                borderRadius: 4,
                cursor: "grab",
              }}
              onPointerDown={start("body")}
              onClick={(event) => event.stopPropagation()}
            >
              <span style={{ position: "absolute", left: 0, top: 0, bottom: 0, width: 6, cursor: "ew-resize" }} onPointerDown={start("start")} />
              <span className="small" style={{ pointerEvents: "none", padding: "0 8px", lineHeight: "22px", overflow: "hidden", whiteSpace: "nowrap", display: "block" }}>
                {layer.name}
              </span>
              <span style={{ position: "absolute", right: 0, top: 0, bottom: 0, width: 6, cursor: "ew-resize" }} onPointerDown={start("end")} />
            </div>
          </div>
        );
      })}
    </div>
  );
}

/** The stack, topmost first: cards reorder by dragging. */
function LayerCards({ api, duration, time, onEdit, onSave }: { api: EditorLayersApi; duration: number; time: number; onEdit(uid: string): void; onSave(layer: EditorAssetDraft): void }) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 5 } }));
  const shown = [...api.layers].reverse();
  const onDragEnd = (event: DragEndEvent) => {
    const from = shown.findIndex((layer) => layer.uid === event.active.id);
    const to = shown.findIndex((layer) => layer.uid === event.over?.id);
    if (from < 0 || to < 0 || from === to) return;
    api.change(arrayMove(shown, from, to).reverse());
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={shown.map((layer) => layer.uid)} strategy={verticalListSortingStrategy}>
        <ul className="layer-cards">
          {shown.map((layer) => (
            <LayerCard key={layer.uid} layer={layer} api={api} duration={duration} time={time} onEdit={onEdit} onSave={onSave} />
          ))}
        </ul>
      </SortableContext>
    </DndContext>
  );
}

function TimeField({ value, label, onValue }: { value: number; label: string; onValue(seconds: number): void }) {
  const [text, setText] = useState<string | null>(null);
  const done = () => {
    if (text === null) return;
    const seconds = parseTimeMs(text);
    setText(null);
    if (seconds !== null) onValue(seconds);
  };
  return (
    <input
      className="text-field layer-time"
      aria-label={label}
      value={text ?? formatTimeMs(value)}
      onChange={(event) => setText(event.currentTarget.value)}
      onBlur={done}
      onKeyDown={(event) => event.key === "Enter" && done()}
    />
  );
}

function LayerCard({ layer, api, duration, time, onEdit, onSave }: { layer: EditorAssetDraft; api: EditorLayersApi; duration: number; time: number; onEdit(uid: string): void; onSave(layer: EditorAssetDraft): void }) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: layer.uid });
  const isSelected = api.selected.has(layer.uid);
  return (
    <li
      ref={setNodeRef}
      style={{ transform: CSS.Transform.toString(transform), transition, borderLeft: `4px solid ${layer.accentColor ?? "#3b82f6"}` }}
      className={isSelected ? "layer-card selected" : "layer-card"}
      data-testid="layer-card"
      data-uid={layer.uid}
      onClick={(event) => api.select(layer.uid, event.shiftKey || event.ctrlKey || event.metaKey)}
      {...attributes}
      {...listeners}
    >
      <span className="layer-card-name">{layer.name}</span>
      <span className="muted small">{t(`editor.assets.kind_${layer.kind}`)}</span>
      {layer.savedFile && <span className="badge small">{t("editor.assets.savedBadge")}</span>}
      <span onClick={(event) => event.stopPropagation()} onPointerDown={(event) => event.stopPropagation()} className="layer-card-tools">
        <TimeField value={layer.startSeconds} label={t("editor.sceneStart")} onValue={(s) => api.update(layer.uid, { startSeconds: Math.max(0, Math.min(s, layer.endSeconds - MIN_WINDOW)) })} />
        <TimeField value={layer.endSeconds} label={t("editor.sceneEnd")} onValue={(s) => api.update(layer.uid, { endSeconds: Math.min(duration, Math.max(s, layer.startSeconds + MIN_WINDOW)) })} />
        <button type="button" className="icon-button" title={t("editor.assets.settings")} onClick={() => onEdit(layer.uid)} data-testid="layer-settings">
          <Settings2 size={14} />
        </button>
        <button
          type="button"
          className="icon-button"
          title={t("editor.assets.copy")}
          data-testid="layer-copy"
          onClick={() => {
            const window = newLayerWindow(duration, time);
            if (window) api.add([copyLayer(layer, window)]);
          }}
        >
          <Copy size={14} />
        </button>
        <button type="button" className="icon-button" title={t("editor.assets.save")} onClick={() => onSave(layer)} data-testid="layer-save">
          <Save size={14} />
        </button>
        <button type="button" className="icon-button" title={t("editor.assets.remove")} onClick={() => api.remove(new Set([layer.uid]))} data-testid="layer-remove">
          <Trash2 size={14} />
        </button>
      </span>
    </li>
  );
}
