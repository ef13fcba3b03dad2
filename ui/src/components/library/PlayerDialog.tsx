import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { LibraryVideo } from "../../domains/library/model";
import { useUiPrefs, useVolumePersist } from "../../domains/uiPrefs/hooks";
import { VideoPlayer } from "../player/VideoPlayer";

export interface PlayerDialogProps {
  video: LibraryVideo | null;
  onClose(): void;
}

/** A library item in the player, over the whole window. */
export function PlayerDialog({ video, onClose }: PlayerDialogProps) {
  const { t } = useTranslation();
  const { prefs } = useUiPrefs();
  const persistVolume = useVolumePersist();
  const open = video !== null && video.playUrl !== null;
  const live = video !== null && video.libraryKind === "recording" && video.status === "processing";
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay player-overlay" />
        <Dialog.Content
          className="player-dialog"
          aria-describedby={undefined}
          data-testid="player-dialog"
          // The player takes the keys at once.
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            (event.currentTarget as HTMLElement).querySelector<HTMLElement>("[data-testid=video-player]")?.focus();
          }}
        >
          {video && video.playUrl && (
            <VideoPlayer
              src={video.playUrl}
              title={video.title}
              itemId={video.id}
              live={live}
              initialVolume={prefs.saveListPreviewVolume ? prefs.listPreviewVolume : 1}
              onVolumeChange={persistVolume}
              topBar={
                <div className="player-top-bar">
                  <Dialog.Title className="player-title">{video.title}</Dialog.Title>
                  <Dialog.Close className="icon-button player-close" aria-label={t("videos.closePlayer")} title={t("videos.closePlayer")}>
                    <X size={18} />
                  </Dialog.Close>
                </div>
              }
            />
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
