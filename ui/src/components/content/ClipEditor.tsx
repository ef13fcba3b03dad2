// The cut list of one source with its timeline lane, the add and seek
// buttons, the paste dialog and the cut keys. Shared by the Download and
// Upload tabs; the tab owns the list.
import { Clock, Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useCutKeys } from "../../domains/clips/hooks";
import {
  addPastedClips,
  fmtTime,
  isAutoClipName,
  markClipEdge,
  newClip,
  removeClip,
  type Clip,
  type ClipEdge,
} from "../../domains/clips/model";
import { addedClipRange } from "../../domains/content/download";
import { ClipList } from "../clips/ClipList";
import { ClipTimelineLane } from "../clips/ClipTimelineLane";
import { PasteClipListDialog } from "../clips/PasteClipListDialog";
import { SeekTimeDialog } from "../player/SeekTimeDialog";

export interface ClipsState {
  clips: Clip[];
  selectedId: string | null;
}

export const freshClips = (): ClipsState => {
  const clip = newClip();
  return { clips: [clip], selectedId: clip.id };
};

/**
 * A new link starts over, but a name the user already typed (say, right after
 * pasting, before the link settled) is kept on the fresh clip: only names made
 * by `generateClipName` are replaced.
 */
export function freshClipsKeepingTypedName(current: ClipsState): ClipsState {
  const fresh = freshClips();
  const typed = current.clips.find((clip) => clip.name.trim() !== "" && !isAutoClipName(clip.name));
  if (!typed) return fresh;
  return { ...fresh, clips: [{ ...fresh.clips[0]!, name: typed.name }] };
}

/** Once the duration is known, a lone clip with empty times becomes the whole source. */
export function withDurationFill(state: ClipsState, duration: number): ClipsState {
  const only = state.clips.length === 1 ? state.clips[0]! : null;
  if (!(duration > 0) || !only || only.start !== "" || only.end !== "") return state;
  return { ...state, clips: [{ ...only, start: fmtTime(0), end: fmtTime(duration) }] };
}

export interface ClipEditorProps {
  state: ClipsState;
  onChange(next: ClipsState): void;
  duration: number;
  currentTime: number;
  onSeek(seconds: number): void;
  /** The lane needs a duration; without a player only the list shows. */
  showLane: boolean;
  /** The cut keys act while the editor is shown and no other dialog is open. */
  keysEnabled: boolean;
}

export function ClipEditor({ state, onChange, duration, currentTime, onSeek, showLane, keysEnabled }: ClipEditorProps) {
  const { t } = useTranslation();
  const [pasting, setPasting] = useState(false);
  const [seeking, setSeeking] = useState(false);
  const { clips, selectedId } = state;

  useEffect(() => {
    const filled = withDurationFill(state, duration);
    if (filled !== state) onChange(filled);
  }, [state, duration, onChange]);

  const update = (clip: Clip) => onChange({ ...state, clips: clips.map((entry) => (entry.id === clip.id ? clip : entry)) });
  const mark = (edge: ClipEdge) => {
    const clip = clips.find((entry) => entry.id === selectedId);
    if (clip) update(markClipEdge(clip, edge, currentTime, duration));
  };
  const add = (at = currentTime) => {
    const range = addedClipRange(duration, at);
    const clip = range ? { ...newClip(), start: fmtTime(range.start), end: fmtTime(range.end) } : newClip();
    onChange({ clips: [clip, ...clips], selectedId: clip.id });
  };
  const remove = (id: string) => {
    const next = removeClip(clips, id);
    onChange({ clips: next.clips, selectedId: next.selectedId });
  };
  useCutKeys({
    enabled: keysEnabled && !pasting && !seeking,
    onMarkStart: () => mark("start"),
    onMarkEnd: () => mark("end"),
    onAddClip: () => add(),
    onDelete: () => selectedId && remove(selectedId),
  });

  return (
    <div className="clip-editor">
      {showLane && duration > 0 && (
        <ClipTimelineLane
          duration={duration}
          currentTime={currentTime}
          onSeek={onSeek}
          clips={clips}
          onUpdateClip={update}
          onAddClipAt={(seconds) => add(seconds)}
          onSelectClip={(id) => onChange({ ...state, selectedId: id })}
          selectedClipId={selectedId}
        />
      )}
      <div className="clip-editor-actions">
        <button type="button" className="button" onClick={() => add()}>
          <Plus size={15} />
          {t("content.clips.add")}
        </button>
        {showLane && (
          <button type="button" className="button" disabled={!(duration > 0)} onClick={() => setSeeking(true)}>
            <Clock size={15} />
            {t("videoPlayer.seek")}
          </button>
        )}
      </div>
      <ClipList
        clips={clips}
        selectedId={selectedId}
        onSelect={(id) => onChange({ ...state, selectedId: id })}
        onChange={update}
        onRemove={remove}
        {...(showLane ? { onMark: mark } : {})}
        onPaste={() => setPasting(true)}
      />
      <PasteClipListDialog
        open={pasting}
        onOpenChange={setPasting}
        onAdd={(pasted) => {
          const next = addPastedClips(clips, pasted);
          onChange({ clips: next, selectedId: pasted[0]?.id ?? selectedId });
        }}
      />
      <SeekTimeDialog open={seeking} onOpenChange={setSeeking} duration={duration} onSeek={onSeek} />
    </div>
  );
}
