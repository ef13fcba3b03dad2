// The joined view's cut cards: ordered by dragging (4 px before a drag
// starts), selected with a click or Ctrl/Cmd+click, each with its speed.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { horizontalListSortingStrategy, SortableContext, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { ADJUST_SPEEDS, outputLength, speedOf, type AdjustClip } from "../../domains/editor/adjust";
import { formatTimeMs } from "../../domains/editor/time";

export interface ClipCardsProps {
  clips: readonly AdjustClip[];
  selected: ReadonlySet<string>;
  onSelect(uid: string, toggle: boolean): void;
  onMove(from: number, to: number): void;
  onSpeed(uid: string, speed: number): void;
  onRemove(uid: string): void;
}

function Card({ clip, n, selected, onSelect, onSpeed, onRemove, single }: {
  clip: AdjustClip;
  n: number;
  selected: boolean;
  single: boolean;
  onSelect(toggle: boolean): void;
  onSpeed(speed: number): void;
  onRemove(): void;
}) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: clip.uid });
  return (
    <div
      ref={setNodeRef}
      className={["adjust-card", selected ? "adjust-card-selected" : "", isDragging ? "adjust-card-dragging" : ""].filter(Boolean).join(" ")}
      style={{ transform: CSS.Transform.toString(transform), transition, borderColor: clip.color }}
      data-testid="adjust-card"
      data-selected={selected ? "true" : "false"}
      onClick={(event) => onSelect(event.ctrlKey || event.metaKey)}
      {...attributes}
      {...listeners}
    >
      <div className="adjust-card-head">
        <span className="adjust-card-number" style={{ background: clip.color }}>
          {n}
        </span>
        <span className="adjust-card-title">{clip.title}</span>
        {!single && (
          <button
            type="button"
            className="icon-button"
            title={t("editor.adjust.remove")}
            onPointerDown={(event) => event.stopPropagation()}
            onClick={(event) => {
              event.stopPropagation();
              onRemove();
            }}
          >
            <X size={13} />
          </button>
        )}
      </div>
      <div className="adjust-card-times muted small">
        {formatTimeMs(clip.startSec)} – {formatTimeMs(clip.endSec)} · {formatTimeMs(outputLength(clip))}
      </div>
      <label className="adjust-card-speed small" onPointerDown={(event) => event.stopPropagation()} onClick={(event) => event.stopPropagation()}>
        {t("editor.adjust.speed")}
        <select value={speedOf(clip)} onChange={(event) => onSpeed(Number(event.currentTarget.value))} data-testid="clip-speed">
          {ADJUST_SPEEDS.map((speed) => (
            <option key={speed} value={speed}>
              {speed}×
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}

export function ClipCards({ clips, selected, onSelect, onMove, onSpeed, onRemove }: ClipCardsProps) {
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
  const onDragEnd = (event: DragEndEvent) => {
    if (!event.over || event.active.id === event.over.id) return;
    const from = clips.findIndex((clip) => clip.uid === event.active.id);
    const to = clips.findIndex((clip) => clip.uid === event.over!.id);
    if (from >= 0 && to >= 0) onMove(from, to);
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={clips.map((clip) => clip.uid)} strategy={horizontalListSortingStrategy}>
        <div className="adjust-cards" data-testid="adjust-cards">
          {clips.map((clip, i) => (
            <Card
              key={clip.uid}
              clip={clip}
              n={i + 1}
              single={clips.length === 1}
              selected={selected.has(clip.uid)}
              onSelect={(toggle) => onSelect(clip.uid, toggle)}
              onSpeed={(speed) => onSpeed(clip.uid, speed)}
              onRemove={() => onRemove(clip.uid)}
            />
          ))}
        </div>
      </SortableContext>
    </DndContext>
  );
}
