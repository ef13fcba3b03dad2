// Download sizes of the engine panel.
const MB = 1024 * 1024;

/** Whole MB, GB with two decimals from 1024 MB up, "—" for nothing. */
export function formatSize(bytes: number): string {
  if (!(bytes > 0)) return "—";
  const mb = bytes / MB;
  return mb >= 1024 ? `${(mb / 1024).toFixed(2).replace(".", ",")} GB` : `${Math.round(mb)} MB`;
}

export const percentOf = (done: number, total: number): number => (total > 0 ? Math.min(100, Math.round((done / total) * 100)) : 0);

/** The engine build the processing choice wants. */
export const wantedVariant = (accel: "gpu" | "cpu"): "vulkan" | "cpu" => (accel === "gpu" ? "vulkan" : "cpu");

export const variantLabel = (variant: string | null): string => (variant === "vulkan" ? "GPU" : "CPU");

export type EngineAction = "install" | "update" | "switch";

export function engineAction(binaryInstalled: boolean, installedVariant: string | null, accel: "gpu" | "cpu"): EngineAction {
  if (!binaryInstalled) return "install";
  return installedVariant === wantedVariant(accel) ? "update" : "switch";
}
