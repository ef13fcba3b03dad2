// The chat command executor as background work of the main window.
import type { LibraryApi } from "../../domains/library/hooks";
import { useChatCommandExecutor } from "../../domains/recording/executor";

export function ChatCommandExecutor({ library }: { library: LibraryApi }) {
  useChatCommandExecutor(library);
  return null;
}
