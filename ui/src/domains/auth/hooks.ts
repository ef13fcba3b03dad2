import { useEffect } from "react";
import { invoke } from "../../core/bridge";
import { useStore } from "../../core/store";
import type { AuthStatus } from "./model";
import { authStore, authValidated, startAuthValidation } from "./store";

export const login = () => invoke<void>("auth_start_login");
export const cancelLogin = () => invoke<void>("auth_cancel_login");
export const logout = () => invoke<void>("auth_sign_out");
export const refresh = () => invoke<AuthStatus>("auth_refresh");
export const openAccount = () => invoke<void>("auth_open_account");

export interface AuthApi {
  snapshot: AuthStatus;
  validated: boolean;
  login: typeof login;
  cancelLogin: typeof cancelLogin;
  logout: typeof logout;
  refresh: typeof refresh;
  openAccount: typeof openAccount;
}

export function useAuth(): AuthApi {
  const snapshot = useStore(authStore);
  const validated = useStore(authValidated);
  useEffect(startAuthValidation, []);
  return { snapshot, validated, login, cancelLogin, logout, refresh, openAccount };
}
