import type { ReactNode } from "react";
import { startDragOnPress } from "../domains/window/hooks";
import { Logo } from "./Logo";
import { WindowControls } from "./WindowControls";

/** The window's own title bar: a drag area with the logo, room for screen buttons, and the window controls. */
export function TitleBar({ children }: { children?: ReactNode }) {
  return (
    <header className="title-bar" onMouseDown={startDragOnPress}>
      <Logo size={22} />
      <div className="title-bar-space">{children}</div>
      <WindowControls />
    </header>
  );
}
