import { invoke } from "../../core/bridge";

/** Stores the text of an exported cookies file. */
export const setCookies = (content: string) => invoke<void>("set_cookies", { content });
