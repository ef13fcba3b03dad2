// The fixed keys of a run's overrides: review answers and the engine's place.
// The render plan and the engine read them; the review dialogs write them.

export const REVIEWED = "__reviewed";
export const PUBLISH_REVIEW = "__publishReview";
export const ORIGIN_ITEMS = "__originItems";
export const SCENE_ROWS = "__sceneRows";

export const sceneRowsKey = (cardId: string) => `${SCENE_ROWS}:${cardId}`;
export const layerBoxKey = (cardId: string) => `__textBox:${cardId}`;
export const assetPickKey = (cardId: string) => `__asset:${cardId}`;
export const overlayPickKey = (cardId: string) => `__overlay:${cardId}`;
export const captionDesignKey = (cardId: string) => `__caption:${cardId}`;
export const chatBoxKey = (cardId: string) => `__chatBox:${cardId}`;
export const publishReviewKey = (cardId: string) => `__publishCfg:${cardId}`;
export const cardOffKey = (cardId: string) => `__off:${cardId}`;
/** The trunk's key for the empty path id, else one per path. */
export const currentItemKey = (pathId: string) => (pathId === "" ? "__currentItem" : `__currentItem:${pathId}`);

/** Kinds rendered together into one edit job; a batch's cuts carry out only these. */
export const RENDER_KINDS: readonly string[] = ["editPreset", "grade", "transition", "media", "text", "shape", "overlay", "volume", "caption", "chatOverlay"];
