import { invoke } from "../../core/bridge";
import { coreStore, valueStore } from "../../core/store";
import { DEFAULT_PERFORMANCE, type PerformanceConfig } from "./model";

/** The stored record, merged over the defaults so a partial answer still draws. */
export const performanceStore = coreStore<PerformanceConfig, Partial<PerformanceConfig>>({
  read: () => invoke<Partial<PerformanceConfig>>("get_performance_config").then((config) => ({ ...DEFAULT_PERFORMANCE, ...config })),
  event: "performance://changed",
  fromEvent: (config) => ({ ...DEFAULT_PERFORMANCE, ...config }),
  initial: { ...DEFAULT_PERFORMANCE },
  failure: "get_performance_config failed",
});

// Outside the shell the record lives in the page only.
export const localPerformance = valueStore<PerformanceConfig>({ ...DEFAULT_PERFORMANCE });
