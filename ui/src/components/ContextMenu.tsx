import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

/** Props for a modal dialog's content so that pressing a menu drawn above it does not close it. */
export const keepFloatingLayers = {
  onPointerDownOutside: (event: Event) => {
    if ((event.target as Element | null)?.closest?.("[data-floating-layer]")) event.preventDefault();
  },
  onInteractOutside: (event: Event) => {
    if ((event.target as Element | null)?.closest?.("[data-floating-layer]")) event.preventDefault();
  },
};

export type ContextMenuItem = { label: string; onSelect(): void; destructive?: boolean; disabled?: boolean } | "separator";

export interface ContextMenuProps {
  x: number;
  y: number;
  header: string;
  items: ContextMenuItem[];
  onClose(): void;
}

/** A right-click menu at the pointer, kept inside the window; any outside press, Escape or scroll closes it. */
export function ContextMenu({ x, y, header, items, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ left: x, top: y });
  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (!box) return;
    setPlace({
      left: Math.max(4, Math.min(x, window.innerWidth - box.width - 4)),
      top: Math.max(4, Math.min(y, window.innerHeight - box.height - 4)),
    });
    menu.current?.querySelector<HTMLElement>("[role=menuitem]:not(:disabled)")?.focus();
  }, [x, y]);
  useEffect(() => {
    const outside = (event: Event) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        onClose();
      }
    };
    window.addEventListener("pointerdown", outside, true);
    window.addEventListener("keydown", key, true);
    window.addEventListener("scroll", onClose, true);
    window.addEventListener("blur", onClose);
    window.addEventListener("resize", onClose);
    return () => {
      window.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("scroll", onClose, true);
      window.removeEventListener("blur", onClose);
      window.removeEventListener("resize", onClose);
    };
  }, [onClose]);
  return createPortal(
    <div
      ref={menu}
      className="context-menu"
      role="menu"
      data-floating-layer=""
      aria-label={header}
      style={{ left: place.left, top: place.top }}
      onContextMenu={(event) => event.preventDefault()}
      data-testid="context-menu"
    >
      <div className="context-menu-header">{header}</div>
      {items.map((item, index) =>
        item === "separator" ? (
          <div key={`separator-${index}`} className="context-menu-separator" role="separator" />
        ) : (
          <button
            key={`${item.label}-${index}`}
            type="button"
            role="menuitem"
            className={["context-menu-item", item.destructive ? "context-menu-danger" : ""].filter(Boolean).join(" ")}
            disabled={item.disabled}
            onClick={() => {
              onClose();
              item.onSelect();
            }}
          >
            {item.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
