import { useEffect, useState } from "react";
import { insideShell, invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { PerformanceConfig } from "./model";
import { localPerformance, performanceStore } from "./store";

/** Shows the new record at once and sends it whole; the next event sets what stays. */
export function setPerformance(next: PerformanceConfig): Promise<void> {
  if (!insideShell()) {
    localPerformance.set(next);
    return Promise.resolve();
  }
  performanceStore.set(next);
  return invoke<void>("set_performance_config", { performance: next });
}

export function usePerformance(): { config: PerformanceConfig; setConfig: typeof setPerformance } {
  const fromCore = useStore(performanceStore);
  const local = useStore(localPerformance);
  return { config: insideShell() ? fromCore : local, setConfig: setPerformance };
}

const browserCores = (): number | null => {
  const count = typeof navigator === "undefined" ? 0 : navigator.hardwareConcurrency;
  return Number.isFinite(count) && count > 0 ? count : null;
};

/** The number of logical processors: the core's count, else the browser's; null while unknown. */
export function useCoreCount(): number | null {
  const [count, setCount] = useState<number | null>(() => (insideShell() ? null : browserCores()));
  useEffect(() => {
    if (!insideShell()) return;
    let current = true;
    invoke<number>("get_cpu_core_count").then(
      (answer) => {
        if (current) setCount(typeof answer === "number" && answer > 0 ? answer : browserCores());
      },
      (error: unknown) => {
        console.error("get_cpu_core_count failed", error);
        if (current) setCount(browserCores());
      },
    );
    return () => {
      current = false;
    };
  }, []);
  return count;
}
