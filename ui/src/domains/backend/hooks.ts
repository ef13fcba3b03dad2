import { useStore } from "../../core/store";
import type { BackendStatus } from "./model";
import { backendStatus } from "./store";

export const useBackendStatus = (): BackendStatus => useStore(backendStatus);
