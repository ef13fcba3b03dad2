import { texts } from "../../texts";

/** Answer of `get_backend_status` and payload of "backend://status". */
export interface BackendStatus {
  connected: boolean;
}

// Until the core answers (and always outside the shell) the core counts as down.
export const DISCONNECTED: BackendStatus = { connected: false };

export function connectionLabel(status: BackendStatus): string {
  return status.connected ? texts.backend.connected : texts.backend.disconnected;
}
