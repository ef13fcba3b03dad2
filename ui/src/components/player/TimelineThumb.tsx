import type { CSSProperties } from "react";
import type { SpriteFrame } from "../../domains/sprites/model";

const WIDTH = 160;

export interface TimelineThumbProps {
  frame: SpriteFrame | null;
  /** Where on the bar, in percent. */
  leftPct: number;
  label: string;
  aspect?: number;
  loading?: boolean;
}

/** The scrub preview above a bar: the sprite frame under the pointer and its time. */
export function TimelineThumb({ frame, leftPct, label, aspect = 16 / 9, loading = false }: TimelineThumbProps) {
  const height = Math.round(WIDTH / (aspect > 0 ? aspect : 16 / 9));
  const place = { left: `clamp(${WIDTH / 2}px, ${leftPct}%, calc(100% - ${WIDTH / 2}px))` } as CSSProperties;
  let picture = null;
  if (frame) {
    const scale = WIDTH / frame.width;
    picture = (
      <div
        className="timeline-thumb-frame"
        style={{
          height,
          backgroundImage: `url("${frame.url.replace(/"/g, "%22")}")`,
          backgroundSize: `${frame.sheetWidth * scale}px ${frame.sheetHeight * scale}px`,
          backgroundPosition: `${-frame.x * scale}px ${-frame.y * scale}px`,
        }}
      />
    );
  } else if (loading) {
    picture = (
      <div className="timeline-thumb-frame timeline-thumb-loading" style={{ height }}>
        <span />
        <span />
        <span />
      </div>
    );
  }
  return (
    <div className="timeline-thumb" style={place} data-testid="timeline-thumb" aria-hidden="true">
      {picture}
      <span className="timeline-thumb-label">{label}</span>
    </div>
  );
}
