import { domainStore } from "../../core/store";
import type { DiskStatus } from "./model";

export const diskStatus = domainStore<DiskStatus | null>("get_disk_status", "disk://status", null);
