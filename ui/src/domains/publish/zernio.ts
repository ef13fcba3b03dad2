// The interface's wrappers of the three publishing commands. The core answers
// machine-readable tags; they are classified here before anything is shown.
import { errorText, insideShell, invoke } from "../../core/bridge";
import { isNetworkId, type NetworkId } from "./networks";
import type { PostPayload } from "./posts";

export type ResolveReason = "missing_key" | "unauthorized" | "network" | "unknown";
export type PublishReason = "missing_key" | "unauthorized" | "network" | "validation" | "unknown";

export class ZernioResolveError extends Error {
  readonly reason: ResolveReason;
  readonly detail: string | undefined;
  constructor(reason: ResolveReason, detail?: string) {
    super(detail === undefined ? reason : `${reason}:${detail}`);
    this.name = "ZernioResolveError";
    this.reason = reason;
    this.detail = detail;
  }
}

export class ZernioPublishError extends Error {
  readonly reason: PublishReason;
  readonly detail: string | undefined;
  constructor(reason: PublishReason, detail?: string) {
    super(reason);
    this.name = "ZernioPublishError";
    this.reason = reason;
    this.detail = detail;
  }
}

export interface ZernioAccount {
  id: string;
  platform: NetworkId;
  handle: string;
}

export interface ZernioProfile {
  id: string;
  name: string;
  avatarUrl?: string;
  accounts: ZernioAccount[];
}

export function classifyResolveError(text: string): ZernioResolveError {
  if (text === "missing_key") return new ZernioResolveError("missing_key");
  if (text === "unauthorized") return new ZernioResolveError("unauthorized");
  if (text.startsWith("network")) return new ZernioResolveError("network", text);
  return new ZernioResolveError("unknown", text);
}

const HTTP_TAG = /^http_(\d{3})(?::([\s\S]*))?$/;

/** The refusal text of an upload or a post as a classified error. */
export function classifyPublishError(reason: unknown): ZernioPublishError {
  if (reason instanceof ZernioPublishError) return reason;
  const text = errorText(reason);
  if (text === "missing_key") return new ZernioPublishError("missing_key", text);
  if (text === "unauthorized") return new ZernioPublishError("unauthorized", text);
  if (text.startsWith("network")) return new ZernioPublishError("network", text);
  const http = HTTP_TAG.exec(text);
  if (http) {
    const status = Number(http[1]);
    return new ZernioPublishError(status >= 400 && status <= 499 ? "validation" : "unknown", http[2] ?? "");
  }
  return new ZernioPublishError("unknown", text);
}

const CONTENT_TYPES: Record<string, string> = {
  mov: "video/quicktime",
  webm: "video/webm",
  mkv: "video/x-matroska",
  avi: "video/x-msvideo",
};

/** The media type sent with a video file. */
export function contentTypeFor(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const extension = dot < 0 ? "" : fileName.slice(dot + 1).toLowerCase();
  return CONTENT_TYPES[extension] ?? "video/mp4";
}

interface ResolveAnswer {
  profiles?: { id?: unknown; name?: unknown; avatarUrl?: unknown; accounts?: unknown }[];
}

function readAccounts(raw: unknown): ZernioAccount[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((account: { id?: unknown; platform?: unknown; handle?: unknown }) =>
    account && typeof account.id === "string" && isNetworkId(account.platform)
      ? [{ id: account.id, platform: account.platform, handle: typeof account.handle === "string" ? account.handle : "" }]
      : [],
  );
}

/** The workspace's profiles with their accounts of the ten networks. */
export async function resolveZernioChannels(): Promise<{ profiles: ZernioProfile[] }> {
  if (!insideShell()) throw new ZernioResolveError("unknown");
  let answer: ResolveAnswer;
  try {
    answer = await invoke<ResolveAnswer>("zernio_resolve");
  } catch (reason) {
    throw classifyResolveError(errorText(reason));
  }
  const profiles = Array.isArray(answer?.profiles) ? answer.profiles : [];
  return {
    profiles: profiles.flatMap((profile) =>
      profile && typeof profile.id === "string"
        ? [
            {
              id: profile.id,
              name: typeof profile.name === "string" ? profile.name : "",
              ...(typeof profile.avatarUrl === "string" ? { avatarUrl: profile.avatarUrl } : {}),
              accounts: readAccounts(profile.accounts),
            },
          ]
        : [],
    ),
  };
}

/** Uploads a library file (content-relative name) once; answers its public address. */
export async function uploadZernioMedia(fileName: string, contentType: string): Promise<{ publicUrl: string }> {
  if (!insideShell()) throw new ZernioPublishError("unknown");
  try {
    return await invoke<{ publicUrl: string }>("zernio_upload_media", { filename: fileName, contentType });
  } catch (reason) {
    throw classifyPublishError(reason);
  }
}

export async function createZernioPost(payload: PostPayload): Promise<{ id: string }> {
  if (!insideShell()) throw new ZernioPublishError("unknown");
  try {
    return await invoke<{ id: string }>("zernio_create_post", { payload });
  } catch (reason) {
    throw classifyPublishError(reason);
  }
}
