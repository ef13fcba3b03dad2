// Chat boxes drawn live over the player or the preview with the same frame
// drawing the render's rasteriser uses, so both show the same messages at the
// same moments. While the chat tab is open the boxes move and resize in the
// frame (Shift snaps to the frame and to the other boxes shown).
import { useEffect, useMemo, useRef, useState } from "react";
import Moveable from "react-moveable";
import { CHAT_MAX_BLUR, type ChatBoxDraft, type ChatBoxRecord } from "../../domains/chatBoxes/model";
import { chatScale, drawChatFrame, interfaceFontFamily, messageBubbles } from "../../domains/chatBoxes/draw";
import { fetchImageDataUri, loadChatImages, type ChatImage } from "../../domains/chatBoxes/images";
import { boxRecords, boxStates, collectModeration, type BoxState, type Moderation, type ShownRecord } from "../../domains/chatBoxes/states";
import { withBoxRect } from "../../domains/editor/chatEdit";
import { transitionState } from "../../domains/editor/transition";
import { useElementSize } from "./FitBox";
import { inPixels, snapGuides, useShiftHeld } from "./snapGuides";

export interface ChatOverlayProps {
  boxes: readonly ChatBoxDraft[];
  records: readonly ChatBoxRecord[];
  /** Editor seconds. */
  time: number;
  /** The frame's size on screen. */
  width: number;
  height: number;
  /** Boxes can be moved and resized. */
  editable?: boolean;
  selected?: string | null;
  onSelect?(uid: string): void;
  onDragStart?(): void;
  onRect?(uid: string, rect: { x: number; y: number; width: number; height: number }): void;
}

/** The state showing at t, by halving: states are sorted and do not overlap. */
export function stateAt(states: readonly BoxState[], t: number): number {
  let low = 0;
  let high = states.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    const state = states[mid]!;
    if (t < state.start) high = mid - 1;
    else if (t >= state.end) low = mid + 1;
    else return mid;
  }
  return -1;
}

let measuring: CanvasRenderingContext2D | null | undefined;
/** A context for laying out messages outside any drawing. */
function measuringContext(): CanvasRenderingContext2D | null {
  if (measuring === undefined) measuring = typeof document !== "undefined" ? document.createElement("canvas").getContext("2d") : null;
  return measuring;
}

/** The boxes over the whole of the frame they are placed in, at its size on screen. */
export function ChatLayer(props: Omit<ChatOverlayProps, "width" | "height">) {
  const layer = useRef<HTMLDivElement>(null);
  const size = useElementSize(layer);
  return (
    <div ref={layer} className="chat-layer" data-testid="chat-layer">
      <ChatOverlay {...props} width={size.width} height={size.height} />
    </div>
  );
}

export function ChatOverlay(props: ChatOverlayProps) {
  const { boxes, records, time, width, height, editable } = props;
  const moderation = useMemo(() => collectModeration(records), [records]);
  if (!(width > 0) || !(height > 0)) return null;
  const shown = boxes.filter((box) => time >= box.startSeconds && time < box.endSeconds);
  return (
    <>
      {shown.map((box) => (
        <ChatBoxView key={box.uid} box={box} records={records} moderation={moderation} time={time} frameW={width} frameH={height} />
      ))}
      {editable && shown.map((box) => <ChatBoxHandle key={box.uid} {...props} box={box} others={shown.filter((other) => other.uid !== box.uid)} />)}
    </>
  );
}

function ChatBoxView({ box, records, moderation, time, frameW, frameH }: { box: ChatBoxDraft; records: readonly ChatBoxRecord[]; moderation: Moderation; time: number; frameW: number; frameH: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const images = useRef(new Map<string, ChatImage>());
  const [imagesVersion, setImagesVersion] = useState(0);
  const states = useMemo(() => boxStates(box, boxRecords(box, records, moderation)), [box, records, moderation]);
  const index = stateAt(states, time);
  const state = index >= 0 ? states[index] : undefined;
  const ratio = typeof window !== "undefined" ? Math.min(2, window.devicePixelRatio || 1) : 1;
  const W = Math.max(2, Math.round(box.width * frameW * ratio));
  const H = Math.max(2, Math.round(box.height * frameH * ratio));
  const s = chatScale(frameH * ratio);

  // Badges and emotes of the shown messages, loaded once through the core.
  useEffect(() => {
    if (!state) return;
    const urls = new Set<string>();
    for (const { record } of state.visible) {
      if (record.kind !== "msg") continue;
      if (box.showBadges) for (const badge of record.badges ?? []) if (badge?.url && !images.current.has(badge.url)) urls.add(badge.url);
      for (const part of record.parts ?? []) if (part.type === "emote" && part.url && !images.current.has(part.url)) urls.add(part.url);
    }
    if (urls.size === 0) return;
    let live = true;
    void loadChatImages(urls, fetchImageDataUri).then((loaded) => {
      if (!live || loaded.size === 0) return;
      for (const [url, image] of loaded) images.current.set(url, image);
      setImagesVersion((n) => n + 1);
    });
    return () => {
      live = false;
    };
  }, [state, box.showBadges]);

  // While a message makes its entrance the box is drawn at every time step, else once per state.
  const entry = box.entry === "instant" ? 0 : box.entryMs / 1000;
  const entering = entry > 0 && !!state?.visible.some((shown) => time - shown.at < entry);
  // Entrances step at 30 frames a second: smooth to the eye, half the drawing of a 60 Hz screen.
  const drawnAt = entering ? Math.floor(time * 30) / 30 : null;
  const font = useMemo(() => interfaceFontFamily(), []);
  // The panel with its settled messages is drawn once into `settled`, again only when one settles;
  // each step then copies it and draws the few entering messages over it.
  const settled = useRef<{ canvas: HTMLCanvasElement; key: string; look: object } | null>(null);
  const lookId = useMemo(() => ({}), [box, state, imagesVersion, font]);
  const enteringCount = drawnAt !== null ? (state?.visible.filter((shown) => drawnAt - shown.at < entry).length ?? 0) : 0;
  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext("2d");
    if (!element || !ctx) return;
    if (element.width !== W) element.width = W;
    if (element.height !== H) element.height = H;
    ctx.clearRect(0, 0, W, H);
    const look = { box, s, images: images.current, interfaceFont: font };
    const visible = state?.visible ?? [];
    if (drawnAt === null) {
      drawChatFrame(ctx, W, H, look, visible, 0);
      return;
    }
    const progress = (shown: ShownRecord) => (drawnAt - shown.at) / entry;
    const key = `${W}x${H}:${enteringCount}`;
    if (!settled.current || settled.current.key !== key || settled.current.look !== lookId) {
      const base = settled.current?.canvas ?? document.createElement("canvas");
      base.width = W;
      base.height = H;
      const baseCtx = base.getContext("2d");
      if (!baseCtx) return;
      drawChatFrame(baseCtx, W, H, look, visible, 0, progress, "settled");
      settled.current = { canvas: base, key, look: lookId };
    }
    ctx.drawImage(settled.current.canvas, 0, 0);
    drawChatFrame(ctx, W, H, look, visible, 0, progress, "entering");
  }, [box, state, W, H, s, imagesVersion, entry, drawnAt, font, enteringCount, lookId]);

  // The blur behind each bubble lies under the box, so its own blur and its messages come over it.
  const bubbles = useMemo(() => {
    const ctx = box.msgBlur > 0 && state ? measuringContext() : null;
    if (!ctx || !state) return [];
    const progress = drawnAt !== null ? (shown: ShownRecord) => (drawnAt - shown.at) / entry : undefined;
    return messageBubbles(ctx, W, H, { box, s, images: images.current, interfaceFont: font }, state.visible, progress);
  }, [box, state, W, H, s, imagesVersion, font, drawnAt, entry]);

  const length = box.endSeconds - box.startSeconds;
  const look = transitionState(box.transition as never, time - box.startSeconds, length);
  const screenS = chatScale(frameH);
  const blur = box.boxBlur > 0 ? `blur(${(box.boxBlur * CHAT_MAX_BLUR * screenS).toFixed(2)}px)` : undefined;
  const place = {
    left: box.x * frameW,
    top: box.y * frameH,
    width: box.width * frameW,
    height: box.height * frameH,
    borderRadius: box.boxRadius * screenS,
    transform: look.zoom !== 1 || look.dx !== 0 || look.dy !== 0 ? `translate(${look.dx * 100}%, ${look.dy * 100}%) scale(${look.zoom})` : undefined,
  };
  const bubbleBlur = `blur(${(box.msgBlur * CHAT_MAX_BLUR * screenS).toFixed(2)}px)`;
  return (
    <>
      {bubbles.length > 0 && (
        <div className="chat-overlay-bubbles" data-testid="chat-overlay-bubbles" style={place}>
          {bubbles.map((bubble, i) => (
            <div
              key={i}
              className="chat-overlay-bubble"
              style={{
                left: bubble.x / ratio,
                top: bubble.y / ratio,
                width: bubble.width / ratio,
                height: bubble.height / ratio,
                borderRadius: bubble.radius / ratio,
                opacity: bubble.alpha * look.alpha,
                backdropFilter: bubbleBlur,
                WebkitBackdropFilter: bubbleBlur,
              }}
            />
          ))}
        </div>
      )}
      <div
        className="chat-overlay-box"
        data-testid="chat-overlay-box"
        data-messages={state?.visible.length ?? 0}
        style={{
          ...place,
          opacity: look.alpha,
          ...(blur ? { backdropFilter: blur, WebkitBackdropFilter: blur } : {}),
        }}
      >
        <canvas ref={canvas} />
      </div>
    </>
  );
}

function ChatBoxHandle({ box, others, width, height, selected, onSelect, onDragStart, onRect }: ChatOverlayProps & { box: ChatBoxDraft; others: ChatBoxDraft[] }) {
  const target = useRef<HTMLDivElement>(null);
  const shift = useShiftHeld();
  const isSelected = selected === box.uid;
  const rect = useRef({ left: box.x * width, top: box.y * height, width: box.width * width, height: box.height * height });
  rect.current = { left: box.x * width, top: box.y * height, width: box.width * width, height: box.height * height };
  const place = (left: number, top: number, w: number, h: number) => {
    const element = target.current;
    if (!element) return;
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
    element.style.width = `${w}px`;
    element.style.height = `${h}px`;
  };
  const end = () => {
    const element = target.current;
    if (!element) return;
    const next = withBoxRect(box, {
      x: element.offsetLeft / width,
      y: element.offsetTop / height,
      width: element.offsetWidth / width,
      height: element.offsetHeight / height,
    });
    onRect?.(box.uid, { x: next.x, y: next.y, width: next.width, height: next.height });
  };
  return (
    <>
      <div
        ref={target}
        className={isSelected ? "chat-overlay-handle selected" : "chat-overlay-handle"}
        data-testid="chat-overlay-handle"
        style={{ left: rect.current.left, top: rect.current.top, width: rect.current.width, height: rect.current.height }}
        onPointerDown={() => onSelect?.(box.uid)}
      />
      {isSelected && (
        <Moveable
          target={target}
          draggable
          resizable
          origin={false}
          {...snapGuides(shift, width, height, inPixels(others, width, height))}
          bounds={{ left: 0, top: 0, right: width, bottom: height, position: "css" }}
          onDragStart={() => onDragStart?.()}
          onResizeStart={(event) => {
            onDragStart?.();
            event.setMin([0.1 * width, 0.08 * height]);
          }}
          onDrag={(event) => place(event.left, event.top, rect.current.width, rect.current.height)}
          onResize={(event) => place(event.drag.left, event.drag.top, event.width, event.height)}
          onDragEnd={end}
          onResizeEnd={end}
        />
      )}
    </>
  );
}
