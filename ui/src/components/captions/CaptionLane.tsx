// The caption lane: the position keys along the edit, each to the next. Clicking seeks; dragging a
// key's start (never the first) retimes it between its neighbours, one undo step per drag.
import { useRef, type PointerEvent as ReactPointerEvent } from "react";
import { useTranslation } from "react-i18next";
import type { CaptionEditor } from "../../domains/captions/useCaptionEditor";

const percent = (t: number, duration: number) => (duration > 0 ? Math.min(100, Math.max(0, (t / duration) * 100)) : 0);

export function CaptionLane({ editor, duration, onSeek }: { editor: CaptionEditor; duration: number; onSeek: (t: number) => void }) {
  const { t } = useTranslation();
  const lane = useRef<HTMLDivElement>(null);
  const timeAt = (clientX: number) => {
    const rect = lane.current?.getBoundingClientRect();
    if (!rect || !(rect.width > 0) || !(duration > 0)) return 0;
    return (Math.min(rect.width, Math.max(0, clientX - rect.left)) / rect.width) * duration;
  };
  const grab = (event: ReactPointerEvent<HTMLElement>, id: string) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    editor.retimeStart(id);
  };
  return (
    <div
      ref={lane}
      className="caption-lane"
      data-testid="caption-lane"
      title={t("caption.scene.laneHint")}
      onPointerDown={(event) => {
        if (event.button === 0) onSeek(timeAt(event.clientX));
      }}
    >
      {editor.keys.map((key, i) => {
        const left = percent(key.time, duration);
        const right = percent(editor.keys[i + 1]?.time ?? duration, duration);
        return (
          <div
            key={key.id}
            className={i === editor.activeKey ? "caption-lane-key active" : "caption-lane-key"}
            data-testid="caption-lane-key"
            style={{ left: `${left}%`, width: `${right - left}%`, background: key.accentColor }}
          >
            <span className="caption-lane-label">{t("caption.scene.title", { n: i + 1 })}</span>
            {i > 0 && (
              <span
                className="caption-lane-handle"
                data-testid="caption-lane-handle"
                onPointerDown={(event) => grab(event, key.id)}
                onPointerMove={(event) => {
                  if (event.buttons & 1) editor.retimeMove(timeAt(event.clientX));
                }}
                onPointerUp={() => editor.retimeEnd()}
                onPointerCancel={() => editor.retimeEnd()}
              />
            )}
          </div>
        );
      })}
      <div className="lane-playhead" style={{ left: `${percent(editor.time, duration)}%` }} />
    </div>
  );
}
