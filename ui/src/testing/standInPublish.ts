// The stand-in core's publishing part: the Zernio key (only whether one is
// set ever reaches the page) and the service's answers, with the tags the
// real commands answer.

export interface PublishStandInState {
  /** The saved key, as the core keeps it (trimmed). */
  zernioKey: string | null;
  /** Keys the stand-in service accepts; any other one answers "unauthorized". */
  zernioAcceptedKeys: string[];
  zernioProfiles: { id: string; name: string; accounts: { id: string; platform: string; handle: string }[] }[];
  /** Refusal of every post (for example an "http_422:create_post:" text); none for success. */
  zernioPostRefusal: string | null;
  zernioUploads: { filename: string; contentType: string }[];
  zernioPosts: unknown[];
}

export function defaultPublishState(): PublishStandInState {
  return { zernioKey: null, zernioAcceptedKeys: [], zernioProfiles: [], zernioPostRefusal: null, zernioUploads: [], zernioPosts: [] };
}

export const PUBLISH_REQUIRED_KEYS: Record<string, string[]> = {
  set_zernio_key: ["key"],
  zernio_upload_media: ["filename", "contentType"],
  zernio_create_post: ["payload"],
};

type Fire = (event: string, payload: unknown) => void;

export function publishCommands(state: PublishStandInState, fire: Fire): Record<string, (args: Record<string, unknown>) => unknown> {
  const changed = () => fire("zernio-auth://changed", { keySet: state.zernioKey !== null });
  const key = () => {
    if (state.zernioKey === null) throw "missing_key";
    if (!state.zernioAcceptedKeys.includes(state.zernioKey)) throw "unauthorized";
  };
  return {
    get_zernio_status: () => ({ keySet: state.zernioKey !== null }),
    set_zernio_key: ({ key: typed }) => {
      const trimmed = String(typed).trim();
      if (trimmed === "") throw "Chave vazia";
      state.zernioKey = trimmed;
      changed();
      return null;
    },
    clear_zernio_key: () => {
      state.zernioKey = null;
      changed();
      return null;
    },
    zernio_resolve: () => {
      key();
      return { profiles: state.zernioProfiles };
    },
    zernio_upload_media: ({ filename, contentType }) => {
      key();
      state.zernioUploads.push({ filename: String(filename), contentType: String(contentType) });
      return { publicUrl: `https://media.stand-in/${state.zernioUploads.length}` };
    },
    zernio_create_post: ({ payload }) => {
      key();
      if (state.zernioPostRefusal) throw state.zernioPostRefusal;
      state.zernioPosts.push(payload);
      return { id: `post-${state.zernioPosts.length}` };
    },
  };
}
