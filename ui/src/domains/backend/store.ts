import { domainStore } from "../../core/store";
import { DISCONNECTED, type BackendStatus } from "./model";

export const backendStatus = domainStore<BackendStatus>("get_backend_status", "backend://status", DISCONNECTED);
