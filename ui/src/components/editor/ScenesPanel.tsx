// The "Cenas" tab: one card per scene (the active one expanded) with its
// times, name, colour, overlay, layout preset and rows of regions; regions
// are dragged within a row, into another row or into a new row.
import { closestCenter, DndContext, PointerSensor, useDroppable, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { horizontalListSortingStrategy, SortableContext, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { Copy, Layers, Plus, RotateCcw, Save, Settings2, Trash2 } from "lucide-react";
import { memo, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  addRegionInRow,
  addRow,
  allRegions,
  canDetach,
  detachChange,
  moveRegionToNewRowAt,
  moveRegionToRow,
  removeRegion,
  removeScene,
  reorderWithinRow,
  resetScene,
  setBoundary,
  updateRegion,
  updateScene,
  type EditorRegionDraft,
  type EditorSceneDraft,
  type SourceShape,
} from "../../domains/editor/scenes";
import { TimeField } from "./AdjustStep";

export interface ScenesPanelProps {
  scenes: readonly EditorSceneDraft[];
  activeIndex: number;
  selected: ReadonlySet<string>;
  shape: SourceShape;
  duration: number;
  onChange(next: EditorSceneDraft[]): void;
  onActivate(index: number): void;
  onSelectRegion(uid: string, add: boolean): void;
  onAddScene(blank: boolean): void;
  onCopyScene(index: number): void;
  onOpenRegion(uid: string): void;
  onOpenOverlay(index: number): void;
  onOpenTransition(index: number): void;
  onSavePreset(index: number): void;
  onOpenPresets(): void;
}

function RegionChip({ region, n, scene, index, props }: { region: EditorRegionDraft; n: number; scene: EditorSceneDraft; index: number; props: ScenesPanelProps }) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: region.uid });
  const detachable = canDetach(scene, region.uid);
  const selected = props.selected.has(region.uid);
  return (
    <div
      ref={setNodeRef}
      className={["region-chip", selected ? "region-chip-selected" : ""].filter(Boolean).join(" ")}
      style={{ transform: CSS.Transform.toString(transform), transition }}
      data-testid="region-chip"
      onClick={(event) => props.onSelectRegion(region.uid, event.shiftKey || event.ctrlKey || event.metaKey)}
      {...attributes}
      {...listeners}
    >
      <span className="region-chip-title">{t("editor.regionLabel", { n })}</span>
      <span className="muted small">
        {Math.round(region.width * 100)}×{Math.round(region.height * 100)}%{region.videoName ? ` · ${region.videoName}` : ""}
      </span>
      <label
        className="editor-check small"
        title={detachable ? undefined : t("editor.regionDetachLastAttached")}
        onPointerDown={(event) => event.stopPropagation()}
        onClick={(event) => event.stopPropagation()}
      >
        <input
          type="checkbox"
          checked={!!region.detached}
          disabled={!detachable}
          data-testid="region-detach"
          onChange={(event) => props.onChange(updateRegion(props.scenes, index, region.uid, detachChange(region, event.currentTarget.checked)))}
        />
        {t("editor.regionDetach")}
      </label>
      <div className="region-chip-actions" onPointerDown={(event) => event.stopPropagation()}>
        <button type="button" className="icon-button" title={t("editor.regionSettings")} onClick={(event) => (event.stopPropagation(), props.onOpenRegion(region.uid))}>
          <Settings2 size={13} />
        </button>
        <button
          type="button"
          className="icon-button"
          title={t("editor.regionRemove")}
          disabled={allRegions(scene).length <= 1}
          onClick={(event) => (event.stopPropagation(), props.onChange(removeRegion(props.scenes, index, region.uid)))}
        >
          <Trash2 size={13} />
        </button>
      </div>
    </div>
  );
}

function RowDrop({ rowUid, children }: { rowUid: string; children: React.ReactNode }) {
  const { setNodeRef, isOver } = useDroppable({ id: `row:${rowUid}` });
  return (
    <div ref={setNodeRef} className={["region-row", isOver ? "region-row-over" : ""].filter(Boolean).join(" ")}>
      {children}
    </div>
  );
}

function GapDrop({ gap }: { gap: number }) {
  const { setNodeRef, isOver } = useDroppable({ id: `gap:${gap}` });
  return <div ref={setNodeRef} className={["region-gap", isOver ? "region-gap-over" : ""].filter(Boolean).join(" ")} />;
}

function SceneRows({ scene, index, props }: { scene: EditorSceneDraft; index: number; props: ScenesPanelProps }) {
  const { t } = useTranslation();
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
  const numbers = new Map(allRegions(scene).map((region, i) => [region.uid, i + 1]));
  const rowOf = (uid: string) => scene.rows.find((row) => row.regions.some((region) => region.uid === uid));
  const onDragEnd = (event: DragEndEvent) => {
    const uid = String(event.active.id);
    const over = event.over ? String(event.over.id) : null;
    if (!over || over === uid) return;
    const from = rowOf(uid);
    if (!from) return;
    if (over.startsWith("gap:")) {
      props.onChange(moveRegionToNewRowAt(props.scenes, index, uid, Number(over.slice(4))));
      return;
    }
    if (over.startsWith("row:")) {
      const rowUid = over.slice(4);
      if (rowUid !== from.uid) props.onChange(moveRegionToRow(props.scenes, index, uid, rowUid));
      return;
    }
    const target = rowOf(over);
    if (!target) return;
    if (target.uid === from.uid) {
      props.onChange(reorderWithinRow(props.scenes, index, from.uid, from.regions.findIndex((r) => r.uid === uid), from.regions.findIndex((r) => r.uid === over)));
    } else {
      props.onChange(moveRegionToRow(props.scenes, index, uid, target.uid, over));
    }
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <div className="region-rows">
        <GapDrop gap={0} />
        {scene.rows.map((row, r) => (
          <div key={row.uid}>
            <div className="region-row-head small muted">
              {t("editor.rowLabel", { n: r + 1 })}
              <button type="button" className="link-button" onClick={() => props.onChange(addRegionInRow(props.scenes, index, row.uid))}>
                <Plus size={12} /> {t("editor.addRegion")}
              </button>
            </div>
            <RowDrop rowUid={row.uid}>
              <SortableContext items={row.regions.map((region) => region.uid)} strategy={horizontalListSortingStrategy}>
                {row.regions.map((region) => (
                  <RegionChip key={region.uid} region={region} n={numbers.get(region.uid)!} scene={scene} index={index} props={props} />
                ))}
              </SortableContext>
            </RowDrop>
            <GapDrop gap={r + 1} />
          </div>
        ))}
        <button type="button" className="button" onClick={() => props.onChange(addRow(props.scenes, index))} data-testid="add-row">
          <Plus size={13} /> {t("editor.addRow")}
        </button>
      </div>
    </DndContext>
  );
}

/** The scene's name, kept as one change when the field is left. */
function SceneNameField({ value, onCommit }: { value: string; onCommit(name: string): void }) {
  const [text, setText] = useState<string | null>(null);
  const done = () => {
    if (text !== null && text !== value) onCommit(text);
    setText(null);
  };
  return (
    <input
      className="text-field"
      value={text ?? value}
      data-testid="scene-name"
      onChange={(event) => setText(event.currentTarget.value)}
      onBlur={done}
      onKeyDown={(event) => event.key === "Enter" && done()}
    />
  );
}

function transitionText(scene: EditorSceneDraft, t: (key: string) => string): string {
  const transition = scene.sceneTransition;
  if (!transition) return t("editor.sceneTransition.add");
  return `${t(`editor.sceneTransition.kind_${transition.kind}`)} · ${transition.duration.toFixed(2)}s`;
}

export function ScenesPanel(props: ScenesPanelProps) {
  const { t } = useTranslation();
  // Cards read the latest handlers from here, so an unchanged scene's card is not drawn again.
  const latest = useRef(props);
  latest.current = props;
  const { scenes, activeIndex } = props;
  return (
    <div className="scenes-panel" data-testid="scenes-panel">
      <div className="scenes-toolbar">
        <button type="button" className="button button-primary" onClick={() => props.onAddScene(false)} data-testid="add-scene">
          <Plus size={14} /> {t("editor.addKeyframe")}
        </button>
        <button type="button" className="button" onClick={() => props.onAddScene(true)}>
          {t("editor.addKeyframeBlank")}
        </button>
        <button type="button" className="button" onClick={props.onOpenPresets} data-testid="open-presets">
          <Layers size={14} /> {t("editor.presets.button")}
        </button>
      </div>
      <div className="scene-cards">
        {scenes.map((scene, index) => (
          <SceneCard
            key={scene.uid}
            scene={scene}
            index={index}
            last={index === scenes.length - 1}
            active={index === activeIndex}
            latest={latest}
            {...(index === activeIndex ? { selected: props.selected, count: scenes.length } : {})}
          />
        ))}
      </div>
    </div>
  );
}

interface SceneCardProps {
  scene: EditorSceneDraft;
  index: number;
  last: boolean;
  active: boolean;
  latest: React.MutableRefObject<ScenesPanelProps>;
  /** Only the active card, the one that shows regions, follows the selection and the scene count. */
  selected?: ReadonlySet<string>;
  count?: number;
}

const SceneCard = memo(function SceneCard({ scene, index, last, active, latest }: SceneCardProps) {
  const { t } = useTranslation();
  // Reads go to the latest panel props, at drawing and at every event alike.
  const props = useMemo(
    () => new Proxy({} as ScenesPanelProps, { get: (_target, key) => latest.current[key as keyof ScenesPanelProps] }),
    [latest],
  );
  return (
            <div>
              <div
                className={["scene-card", active ? "scene-card-active" : ""].filter(Boolean).join(" ")}
                style={{ borderLeftColor: scene.accentColor }}
                data-testid="scene-card"
              >
                <button type="button" className="scene-card-head" onClick={() => props.onActivate(index)}>
                  <strong>{scene.name || t("editor.sceneLabel", { n: index + 1 })}</strong>
                  <span className="muted small">
                    {scene.startSeconds.toFixed(2)}s – {scene.endSeconds.toFixed(2)}s
                  </span>
                </button>
                {active && (
                  <div className="scene-card-body">
                    <div className="scene-card-fields">
                      <label className="editor-time-field small">
                        {t("editor.sceneName")}
                        <SceneNameField value={scene.name ?? ""} onCommit={(name) => props.onChange(updateScene(props.scenes, index, (s) => ({ ...s, name })))} />
                      </label>
                      <TimeField
                        label={t("editor.sceneStart")}
                        value={scene.startSeconds}
                        disabled={index === 0}
                        testId="scene-start"
                        onCommit={(value) => props.onChange(setBoundary(props.scenes, index - 1, value))}
                      />
                      <TimeField
                        label={t("editor.sceneEnd")}
                        value={scene.endSeconds}
                        disabled={last}
                        testId="scene-end"
                        onCommit={(value) => props.onChange(setBoundary(props.scenes, index, value))}
                      />
                      <label className="editor-time-field small">
                        {t("editor.sceneColor")}
                        <input
                          type="color"
                          value={scene.accentColor ?? "#7c3aed"}
                          onChange={(event) => props.onChange(updateScene(props.scenes, index, (s) => ({ ...s, accentColor: event.currentTarget.value })))}
                        />
                      </label>
                    </div>
                    <div className="scene-card-actions">
                      <button type="button" className="button" onClick={() => props.onCopyScene(index)}>
                        <Copy size={13} /> {t("editor.sceneCopy")}
                      </button>
                      <button type="button" className="button" onClick={() => props.onOpenOverlay(index)} data-testid="open-overlay">
                        {t("editor.sceneOverlay")}
                        {scene.overlay ? ` · ${scene.overlay.file}` : ""}
                      </button>
                      <button type="button" className="button" onClick={() => props.onSavePreset(index)} data-testid="save-preset">
                        <Save size={13} /> {t("editor.sceneSavePreset")}
                      </button>
                      <button type="button" className="button" onClick={() => props.onChange(updateScene(props.scenes, index, (s) => resetScene(s, props.shape)))}>
                        <RotateCcw size={13} /> {t("editor.sceneReset")}
                      </button>
                      <button type="button" className="button button-danger" disabled={props.scenes.length <= 1} onClick={() => props.onChange(removeScene(props.scenes, index))}>
                        <Trash2 size={13} /> {t("editor.sceneRemove")}
                      </button>
                    </div>
                    <SceneRows scene={scene} index={index} props={props} />
                  </div>
                )}
              </div>
              {!last && (
                <button type="button" className="scene-transition-button small" onClick={() => props.onOpenTransition(index)} data-testid="scene-transition">
                  {transitionText(scene, t)}
                </button>
              )}
            </div>
  );
});
