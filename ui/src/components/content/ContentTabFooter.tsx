import type { ReactNode } from "react";
import type { Folder } from "../../domains/folders/model";
import { EditorFolderTargetButton } from "../folders/MoveToFolderDialog";

/** The bottom of a content tab: the error, then the target folder on the left and the tab's start button on the right. */
export function ContentTabFooter({ error, destFolderId, onDestFolderChange, onFolderDialogOpenChange, folders, children }: {
  error: string | null;
  destFolderId: string | null;
  onDestFolderChange(folderId: string | null): void;
  onFolderDialogOpenChange(open: boolean): void;
  folders: readonly Folder[] | null | undefined;
  children: ReactNode;
}) {
  return (
    <>
      {error && (
        <p className="error-box" role="alert" data-testid="content-error">
          {error}
        </p>
      )}
      <div className="modal-actions">
        <EditorFolderTargetButton destFolderId={destFolderId} onChange={onDestFolderChange} onDialogOpenChange={onFolderDialogOpenChange} folders={folders ?? []} />
        <span className="clip-list-space" />
        {children}
      </div>
    </>
  );
}
