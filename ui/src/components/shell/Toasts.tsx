import { Toaster } from "sonner";
import { useTheme } from "../../domains/theme/hooks";

/** The window's toast area, top centre, in the page's colours. */
export function Toasts() {
  const { resolvedTheme } = useTheme();
  return <Toaster position="top-center" gap={8} theme={resolvedTheme} className="toasts" />;
}
