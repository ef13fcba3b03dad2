import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import "../styles/global.css";

export function mountPage(Page: ComponentType): void {
  const container = document.getElementById("root");
  if (!container) throw new Error("page has no #root element");
  createRoot(container).render(
    <StrictMode>
      <Page />
    </StrictMode>,
  );
}
