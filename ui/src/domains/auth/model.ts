export interface AuthUser {
  id: string;
  email: string;
  name: string | null;
  image: string | null;
  emailVerified: boolean;
}

export interface AuthFlow {
  status: string;
  userCode: string | null;
  verificationUri: string | null;
  error: string | null;
}

/** Answer of `auth_get_state` and `auth_refresh`, payload of "auth://state-changed". */
export interface AuthStatus {
  signedIn: boolean;
  user: AuthUser | null;
  flow: AuthFlow | null;
}

export const SIGNED_OUT: AuthStatus = { signedIn: false, user: null, flow: null };

/** How long the splash waits for the session refresh. */
export const AUTH_VALIDATION_MS = 4000;
