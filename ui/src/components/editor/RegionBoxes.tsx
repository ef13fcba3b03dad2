// The active scene's regions as boxes over the source player: dragged and
// resized inside the video (at least 5 % of each side); a click selects,
// Shift/Ctrl/Meta add to the selection.
import { useRef } from "react";
import Moveable from "react-moveable";
import { clampRegion, type EditorRegionDraft, type EditorSceneDraft } from "../../domains/editor/scenes";

export interface RegionBoxesProps {
  scene: EditorSceneDraft | undefined;
  selected: ReadonlySet<string>;
  size: { width: number; height: number };
  onSelect(uid: string, add: boolean): void;
  onDragStart(): void;
  onChange(uid: string, rect: Pick<EditorRegionDraft, "x" | "y" | "width" | "height">): void;
}

function Box({ region, n, selected, size, onSelect, onDragStart, onChange }: Omit<RegionBoxesProps, "scene" | "selected"> & { region: EditorRegionDraft; n: number; selected: boolean }) {
  const element = useRef<HTMLDivElement>(null);
  const put = (left: number, top: number, width: number, height: number) => {
    if (!(size.width > 0) || !(size.height > 0)) return;
    const next = clampRegion({ x: left / size.width, y: top / size.height, width: width / size.width, height: height / size.height });
    onChange(region.uid, next);
  };
  return (
    <>
      <div
        ref={element}
        className={["region-box", selected ? "editor-box-selected" : ""].filter(Boolean).join(" ")}
        data-testid="region-box"
        style={{ left: `${region.x * 100}%`, top: `${region.y * 100}%`, width: `${region.width * 100}%`, height: `${region.height * 100}%` }}
        onPointerDown={(event) => onSelect(region.uid, event.shiftKey || event.ctrlKey || event.metaKey)}
      >
        <span className="region-box-label">{n}</span>
      </div>
      {selected && (
        <Moveable
          target={element}
          draggable
          resizable
          origin={false}
          snappable
          bounds={{ left: 0, top: 0, right: size.width, bottom: size.height, position: "css" }}
          onDragStart={onDragStart}
          onResizeStart={onDragStart}
          onDrag={(event) => put(event.left, event.top, region.width * size.width, region.height * size.height)}
          onResize={(event) => put(event.drag.left, event.drag.top, event.width, event.height)}
        />
      )}
    </>
  );
}

export function RegionBoxes({ scene, selected, ...rest }: RegionBoxesProps) {
  if (!scene) return null;
  const regions = scene.rows.flatMap((row) => row.regions);
  return (
    <div className="region-boxes">
      {regions.map((region, i) => (
        <Box key={region.uid} region={region} n={i + 1} selected={selected.has(region.uid)} {...rest} />
      ))}
    </div>
  );
}
