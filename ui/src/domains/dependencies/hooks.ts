import { toast } from "sonner";
import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { DependencyStatus, InstallProgress, ToolName } from "./model";
import { dependencyStatus, installProgress, installState } from "./store";

// The rows follow what is on disk now: an install that found nothing to do, or
// tools put into the folder by hand meanwhile, must not leave them stale.
function readStatusAgain(): void {
  invoke<DependencyStatus>("get_dependencies_status").then(
    (status) => dependencyStatus.set(status),
    (error: unknown) => console.error("get_dependencies_status failed", error),
  );
}

function runInstall(call: () => Promise<unknown>): Promise<void> {
  installState.set({ installing: true, error: null });
  return call().then(
    () => {
      installProgress.set(null);
      installState.set({ installing: false, error: null });
      readStatusAgain();
    },
    (error: unknown) => {
      installProgress.set(null);
      installState.set({ installing: false, error: String(error) });
      readStatusAgain();
      return Promise.reject(error);
    },
  );
}

export const installDependencies = () => runInstall(() => invoke("install_dependencies"));
export const updateDependency = (name: ToolName) => runInstall(() => invoke("update_dependency", { name }));

export function revealToolsFolder(): Promise<void> {
  return invoke<void>("reveal_tools_folder").catch((error: unknown) => {
    console.error("reveal_tools_folder failed", error);
    toast.error(String(error));
  });
}

export interface DependenciesApi {
  status: DependencyStatus | null;
  progress: InstallProgress | null;
  installing: boolean;
  error: string | null;
  install: () => Promise<void>;
  update: (name: ToolName) => Promise<void>;
  reveal: () => Promise<void>;
}

export function useDependencies(): DependenciesApi {
  const status = useStore(dependencyStatus);
  const progress = useStore(installProgress);
  const { installing, error } = useStore(installState);
  return {
    status,
    progress,
    installing,
    error,
    install: installDependencies,
    update: updateDependency,
    reveal: revealToolsFolder,
  };
}
