import { invoke } from "../../core/bridge";
import { coreStore, eventStore, valueStore } from "../../core/store";
import { OUTSIDE_SHELL_STATUS, type DependencyStatus, type InstallProgress } from "./model";

export const dependencyStatus = coreStore<DependencyStatus | null>({
  read: () => invoke<DependencyStatus>("get_dependencies_status"),
  event: "dependencies://status",
  initial: null,
  outside: OUTSIDE_SHELL_STATUS,
  failure: "get_dependencies_status failed",
});

/** The last progress payload while an install runs; cleared when it ends. */
export const installProgress = eventStore<InstallProgress | null>("dependencies://progress", null);

export interface InstallState {
  installing: boolean;
  error: string | null;
}

export const installState = valueStore<InstallState>({ installing: false, error: null });
