// What a media, text or shape card draws inside its box: the card's own style,
// else the saved asset's. Words are drawn as text, as typed (unresolved).
import type { AutomationCard } from "../../domains/automations/model";
import { cardData } from "../../domains/automations/registry";
import type { SourceEntry } from "../../domains/automations/sources";

type Style = Record<string, unknown>;

const isObject = (value: unknown): value is Style => value !== null && typeof value === "object" && !Array.isArray(value);
const num = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);
const str = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);

/** The look a layer card draws: its own data first, then what the saved asset carries. */
export function layerLookOf(card: AutomationCard, entry: SourceEntry | undefined): { text: Style | null; shape: Style | null; image: Style | null; url: string | null; opacity: number; fit: string } {
  const data = cardData(card) ?? {};
  const asset = isObject(entry?.value) ? entry.value : {};
  const text = isObject(data.text) ? data.text : card.kind === "text" && isObject(asset.textStyle) ? asset.textStyle : null;
  const shape = isObject(data.shape) ? data.shape : card.kind === "shape" && isObject(asset.shapeStyle) ? { variant: asset.shapeVariant, ...asset.shapeStyle } : null;
  const image = isObject(data.image) ? data.image : isObject(asset.imageConfig) ? asset.imageConfig : null;
  return {
    text,
    shape,
    image,
    url: card.kind === "media" ? (entry?.url ?? null) : null,
    opacity: num(data.opacity ?? asset.opacity, 1),
    fit: str(data.objectFit ?? asset.objectFit, "contain"),
  };
}

// Pixel sizes of styles refer to a 1920-high output; the box's frame is a size container.
const scaled = (px: number) => `${px / 19.2}cqh`;

export function LayerLook({ card, entry }: { card: AutomationCard; entry: SourceEntry | undefined }) {
  const look = layerLookOf(card, entry);
  if (card.kind === "text") {
    const style = look.text ?? {};
    const words = typeof card.config.content === "string" ? card.config.content : str(style.text, "");
    const outline = num(style.borderWidth, 0);
    return (
      <span
        className="layer-look layer-look-text"
        data-testid="layer-look"
        style={{
          fontFamily: str(style.fontFamily, "sans-serif"),
          fontSize: scaled(num(style.fontSize, 96)),
          fontWeight: num(style.fontWeight, 600),
          color: str(style.textColor, "#ffffff"),
          textAlign: str(style.textAlign, "center") as React.CSSProperties["textAlign"],
          WebkitTextStroke: outline > 0 ? `${scaled(outline)} ${str(style.borderColor, "#000000")}` : undefined,
          opacity: look.opacity,
        }}
      >
        {words}
      </span>
    );
  }
  if (card.kind === "shape") {
    const style = look.shape ?? {};
    const variant = str(style.variant, "rectangle");
    const corner = (key: string) => `${num(style[key], 0) * 100}%`;
    return (
      <span
        className={`layer-look layer-look-shape layer-look-${variant}`}
        data-testid="layer-look"
        style={{
          background: str(style.color, "#3b82f6"),
          borderRadius: variant === "circle" ? "50%" : `${corner("radiusTL")} ${corner("radiusTR")} ${corner("radiusBR")} ${corner("radiusBL")}`,
          border: num(style.borderWidth, 0) > 0 ? `${scaled(num(style.borderWidth, 0))} solid ${str(style.borderColor, "#000000")}` : undefined,
          opacity: look.opacity,
        }}
      />
    );
  }
  const image = look.image ?? {};
  return look.url ? (
    <img
      className="layer-look layer-look-image"
      data-testid="layer-look"
      src={look.url}
      alt=""
      draggable={false}
      style={{
        objectFit: look.fit as React.CSSProperties["objectFit"],
        opacity: look.opacity,
        borderRadius: `${num(image.borderRadius, 0) * 100}%`,
        border: num(image.borderWidth, 0) > 0 ? `${scaled(num(image.borderWidth, 0))} solid ${str(image.borderColor, "#000000")}` : undefined,
      }}
    />
  ) : null;
}
