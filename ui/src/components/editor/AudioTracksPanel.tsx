// The added tracks of the "Áudio" tab: picking a file or a saved audio, the
// lane of track bars, and one card per track with its window, volume, own
// volume ranges, copy, save, reorder and remove.
import { closestCenter, DndContext, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { arrayMove, SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { Copy, GripVertical, Magnet, Plus, Save, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { fileUrl } from "../../core/shell";
import {
  AUDIO_FILE_ACCEPT,
  audioCommands,
  copyTrack,
  saveAudioArgs,
  savedTrack,
  trackFromFile,
  trackSound,
  updateAudioArgs,
  updateTrack,
  withEndText,
  withStartText,
  withTrackSound,
  type EditorAudioDraft,
  type SavedAudio,
} from "../../domains/editor/audioTracks";
import { readPicked } from "../../domains/editor/pickedFiles";
import { savedAudioPath } from "../../domains/editor/savedAudios";
import { typingTarget } from "../../domains/editor/history";
import { formatTimeMs } from "../../domains/editor/time";
import { Modal } from "../Modal";
import { AudioPanel } from "./AudioPanel";
import { TimeBars } from "./TimeBars";

export interface AudioTracksPanelProps {
  tracks: readonly EditorAudioDraft[];
  duration: number;
  time: number;
  saved: readonly SavedAudio[];
  savedPath: string;
  /** The add-track key ("a" by default); it is not heard while typing or while a dialog of the editor is open. */
  addKey: string;
  keysEnabled: boolean;
  onChange(tracks: EditorAudioDraft[]): void;
  onSeek(t: number): void;
  onError(text: string | null): void;
}

export function AudioTracksPanel({ tracks, duration, time, saved, savedPath, addKey, keysEnabled, onChange, onSeek, onError }: AudioTracksPanelProps) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const pickAt = useRef(0);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [magnet, setMagnet] = useState(true);
  const [savedOpen, setSavedOpen] = useState(false);
  const [asking, setAsking] = useState<string | null>(null);
  const latest = useRef(tracks);
  latest.current = tracks;

  const openPicker = (at: number) => {
    pickAt.current = at;
    input.current?.click();
  };
  const playhead = useRef(time);
  playhead.current = time;
  const ownDialog = savedOpen || asking !== null;
  useEffect(() => {
    if (!keysEnabled || ownDialog) return;
    const onKey = (event: KeyboardEvent) => {
      if (typingTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey || event.key.toLowerCase() !== addKey.toLowerCase()) return;
      event.preventDefault();
      openPicker(playhead.current);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [addKey, keysEnabled, ownDialog]);

  const add = (track: EditorAudioDraft | null) => {
    if (!track) {
      toast(t("editor.tracks.noRoom"));
      return;
    }
    onChange([...latest.current, track]);
    setSelected(new Set([track.uid]));
  };

  const onPicked = async (file: File) => add(await trackFromFile(file, duration, pickAt.current));

  const select = (uid: string, extra: boolean) => {
    const next = new Set(extra ? selected : []);
    if (extra && next.has(uid)) next.delete(uid);
    else next.add(uid);
    setSelected(next);
    const track = tracks.find((candidate) => candidate.uid === uid);
    if (!extra && track && (time < track.startSeconds || time >= track.endSeconds)) onSeek(track.startSeconds);
  };

  const change = (uid: string, update: (track: EditorAudioDraft) => EditorAudioDraft) => onChange(updateTrack(latest.current, uid, update));

  const saveNew = async (track: EditorAudioDraft) => {
    onError(null);
    try {
      if (!track.previewUrl) return;
      const answer = await audioCommands.save(saveAudioArgs(track, await readPicked(track.previewUrl)));
      change(track.uid, (current) => ({ ...current, savedFile: answer.file }));
      toast.success(t("editor.tracks.savedToast"));
    } catch (reason) {
      onError(reason instanceof Error ? reason.message : String(reason));
    }
  };
  const overwrite = async (track: EditorAudioDraft) => {
    onError(null);
    const args = updateAudioArgs(track, saved);
    if ("error" in args) {
      onError(args.error);
      return;
    }
    try {
      await audioCommands.update(args);
      toast.success(t("editor.tracks.savedToast"));
    } catch (reason) {
      onError(reason instanceof Error ? reason.message : String(reason));
    }
  };

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
  const onDragEnd = (event: DragEndEvent) => {
    const from = tracks.findIndex((track) => track.uid === event.active.id);
    const to = tracks.findIndex((track) => track.uid === event.over?.id);
    if (from >= 0 && to >= 0 && from !== to) onChange(arrayMove([...tracks], from, to));
  };
  const askingTrack = tracks.find((track) => track.uid === asking);

  return (
    <div className="sound-section" data-testid="audio-tracks">
      <div className="sound-toolbar">
        <strong>{t("editor.tracks.title")}</strong>
        <button type="button" className="button" disabled={!(duration > 0)} onClick={() => openPicker(time)} data-testid="audio-add-track">
          <Plus size={14} /> {t("editor.addAudio")}
        </button>
        <button type="button" className="button" onClick={() => setSavedOpen(true)} data-testid="audio-saved-open">
          {t("editor.tracks.saved")}
        </button>
        <button type="button" className={magnet ? "button active" : "button"} aria-pressed={magnet} onClick={() => setMagnet(!magnet)} title={t("editor.tracks.magnet")}>
          <Magnet size={14} />
        </button>
        <input
          ref={input}
          type="file"
          accept={AUDIO_FILE_ACCEPT}
          hidden
          data-testid="audio-file"
          onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            event.currentTarget.value = "";
            if (file) void onPicked(file);
          }}
        />
      </div>
      <TimeBars
        bars={tracks.map((track) => ({ uid: track.uid, label: track.name, startSeconds: track.startSeconds, endSeconds: track.endSeconds, ...(track.accentColor ? { color: track.accentColor } : {}) }))}
        duration={duration}
        time={time}
        selected={selected}
        magnet={magnet}
        testId="track-lane"
        onSelect={select}
        onLaneClick={(at) => openPicker(at)}
        onChange={(changes) => {
          const by = new Map(changes.map((c) => [c.uid, c.window]));
          onChange(latest.current.map((track) => (by.has(track.uid) ? { ...track, ...by.get(track.uid)! } : track)));
        }}
      />
      {tracks.length === 0 && <p className="muted small">{t("editor.tracks.empty")}</p>}
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <SortableContext items={tracks.map((track) => track.uid)} strategy={verticalListSortingStrategy}>
          <div className="sound-cards">
            {tracks.map((track) => (
              <TrackCard
                key={track.uid}
                track={track}
                duration={duration}
                time={time}
                selected={selected.has(track.uid)}
                onSelect={() => select(track.uid, false)}
                onChange={(update) => change(track.uid, update)}
                onCopy={() => add(copyTrack(track, duration, time))}
                onRemove={() => {
                  onChange(latest.current.filter((other) => other.uid !== track.uid));
                  setSelected((current) => new Set([...current].filter((uid) => uid !== track.uid)));
                }}
                onSave={() => (track.savedFile ? setAsking(track.uid) : void saveNew(track))}
              />
            ))}
          </div>
        </SortableContext>
      </DndContext>
      <Modal open={savedOpen} onOpenChange={setSavedOpen} title={t("editor.tracks.saved")} className="modal-narrow" testId="saved-audios-dialog">
        <div className="sound-menu">
          {saved.length === 0 && <p className="muted small">{t("editor.tracks.savedEmpty")}</p>}
          {saved.map((audio) => (
            <button
              key={audio.id}
              type="button"
              className="button"
              data-testid="saved-audio"
              onClick={() => {
                setSavedOpen(false);
                add(savedTrack(audio, duration, time, savedPath ? fileUrl(savedAudioPath(savedPath, audio.file)) : undefined));
              }}
            >
              {audio.accentColor && <span style={{ width: 10, height: 10, borderRadius: 5, background: audio.accentColor }} />}
              {audio.name}
              {typeof audio.durationSeconds === "number" && <span className="muted small">{formatTimeMs(audio.durationSeconds)}</span>}
            </button>
          ))}
        </div>
      </Modal>
      <Modal open={!!askingTrack} onOpenChange={(open) => !open && setAsking(null)} title={t("editor.tracks.saveTitle")} className="modal-narrow" testId="save-track-dialog">
        <div className="modal-actions">
          <button type="button" className="button" onClick={() => (askingTrack && void saveNew(askingTrack), setAsking(null))} data-testid="track-save-new">
            {t("editor.tracks.saveNew")}
          </button>
          <button type="button" className="button button-primary" onClick={() => (askingTrack && void overwrite(askingTrack), setAsking(null))} data-testid="track-overwrite">
            {t("editor.tracks.overwrite")}
          </button>
        </div>
      </Modal>
    </div>
  );
}

function TrackCard({ track, duration, time, selected, onSelect, onChange, onCopy, onRemove, onSave }: {
  track: EditorAudioDraft;
  duration: number;
  time: number;
  selected: boolean;
  onSelect(): void;
  onChange(update: (track: EditorAudioDraft) => EditorAudioDraft): void;
  onCopy(): void;
  onRemove(): void;
  onSave(): void;
}) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: track.uid });
  const length = track.endSeconds - track.startSeconds;
  return (
    <div
      ref={setNodeRef}
      className={selected ? "sound-card selected" : "sound-card"}
      data-testid="track-card"
      style={{ transform: CSS.Transform.toString(transform), transition, borderLeftColor: track.accentColor ?? "var(--border)" }}
      onPointerDown={(event) => {
        if ((event.target as HTMLElement).closest("input,button")) return;
        onSelect();
      }}
    >
      <div className="sound-card-row">
        <span className="sound-grip" title={t("editor.tracks.reorder")} {...attributes} {...listeners}>
          <GripVertical size={14} />
        </span>
        <input type="color" aria-label={t("editor.tracks.color")} value={track.accentColor ?? "#5a8ce6"} onChange={(event) => onChange((current) => ({ ...current, accentColor: event.currentTarget.value }))} />
        <input className="text-field name" aria-label={t("editor.tracks.name")} value={track.name} onChange={(event) => onChange((current) => ({ ...current, name: event.currentTarget.value }))} data-testid="track-name" />
        <TimeField label={t("editor.tracks.start")} seconds={track.startSeconds} onText={(text) => onChange((current) => withStartText(current, text))} testId="track-start" />
        <TimeField label={t("editor.tracks.end")} seconds={track.endSeconds} onText={(text) => onChange((current) => withEndText(current, text, duration))} testId="track-end" />
        <button type="button" className="icon-button" title={t("editor.tracks.copy")} onClick={onCopy} data-testid="track-copy">
          <Copy size={14} />
        </button>
        <button type="button" className="icon-button" title={t("editor.saveAudio")} disabled={!track.previewUrl && !track.savedFile} onClick={onSave} data-testid="track-save">
          <Save size={14} />
        </button>
        <button type="button" className="icon-button" title={t("editor.tracks.remove")} onClick={onRemove} data-testid="track-remove">
          <Trash2 size={14} />
        </button>
      </div>
      <AudioPanel
        sound={trackSound(track)}
        duration={length}
        time={time - track.startSeconds}
        masterLabel={t("editor.tracks.volume")}
        hint={t("editor.tracks.rangeHint")}
        testPrefix="track"
        onChange={(sound) => onChange((current) => ({ ...withTrackSound(current, sound), volume: Math.min(Math.max(sound.master, 0), 1) }))}
      />
    </div>
  );
}

/** A time field that takes the player's time forms when it is left or Enter is pressed. */
export function TimeField({ label, seconds, onText, testId }: { label: string; seconds: number; onText(text: string): void; testId: string }) {
  const [text, setText] = useState(formatTimeMs(seconds));
  useEffect(() => setText(formatTimeMs(seconds)), [seconds]);
  return (
    <input
      className="text-field time"
      aria-label={label}
      title={label}
      value={text}
      data-testid={testId}
      onChange={(event) => setText(event.currentTarget.value)}
      onBlur={() => {
        onText(text);
        setText(formatTimeMs(seconds));
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") onText(text);
      }}
    />
  );
}
