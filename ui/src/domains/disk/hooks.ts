import { useStore } from "../../core/store";
import type { DiskStatus } from "./model";
import { diskStatus } from "./store";

export const useDiskStatus = (): DiskStatus | null => useStore(diskStatus);
