/** Answer of `get_backend_status` and payload of "backend://status". */
export interface BackendStatus {
  connected: boolean;
}

// Until the core answers (and always outside the shell) the core counts as down.
export const DISCONNECTED: BackendStatus = { connected: false };
