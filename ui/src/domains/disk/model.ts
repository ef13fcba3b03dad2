/** Answer of `get_disk_status` and payload of "disk://status". */
export interface DiskStatus {
  freeBytes: number;
  totalBytes: number;
  low: boolean;
}

/**
 * A banner the user closed stays closed for the rest of that low-disk episode:
 * once the status stops being low, the next low status shows it again.
 */
export function keepDismissed(dismissed: boolean, status: DiskStatus | null): boolean {
  return dismissed && status !== null && status.low === true;
}
