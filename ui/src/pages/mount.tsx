import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { Providers } from "../components/shell/Providers";
import "../styles/global.css";
import "../styles/library.css";

/** Draws a page inside the shell, with the error page in place of a page that fails. */
export function mountPage(Page: ComponentType): void {
  const container = document.getElementById("root");
  if (!container) throw new Error("page has no #root element");
  createRoot(container).render(
    <StrictMode>
      <Providers>
        <ErrorBoundary>
          <Page />
        </ErrorBoundary>
      </Providers>
    </StrictMode>,
  );
}
