import type { LaneView } from "../../domains/clips/lane";
import type { SpriteFrame } from "../../domains/sprites/model";

export interface TimelineFilmstripProps {
  view: LaneView;
  /** The lane's width and height in pixels. */
  width: number;
  height: number;
  sprite(seconds: number): SpriteFrame | null;
  aspect: number;
  generating: boolean;
}

/** Square-ish tiles across the lane, each with the sprite frame at its middle. */
export function TimelineFilmstrip({ view, width, height, sprite, aspect, generating }: TimelineFilmstripProps) {
  if (!(width > 0) || !(view.end > view.start)) return null;
  const tile = Math.max(8, height * aspect);
  const count = Math.ceil(width / tile);
  const span = view.end - view.start;
  const tiles = [];
  for (let i = 0; i < count; i += 1) {
    const frame = sprite(view.start + ((i + 0.5) * tile * span) / width);
    if (!frame) {
      tiles.push(<span key={i} className={["filmstrip-tile", generating ? "filmstrip-pending" : ""].filter(Boolean).join(" ")} style={{ width: tile }} />);
      continue;
    }
    const scale = Math.max(tile / frame.width, height / frame.height);
    tiles.push(
      <span
        key={i}
        className="filmstrip-tile"
        style={{
          width: tile,
          backgroundImage: `url("${frame.url.replace(/"/g, "%22")}")`,
          backgroundSize: `${frame.sheetWidth * scale}px ${frame.sheetHeight * scale}px`,
          backgroundPosition: `${-frame.x * scale}px ${-frame.y * scale}px`,
        }}
      />,
    );
  }
  return (
    <div className="filmstrip" aria-hidden="true" data-testid="filmstrip">
      {tiles}
    </div>
  );
}
