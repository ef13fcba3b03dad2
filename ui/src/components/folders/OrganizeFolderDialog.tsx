import { Loader2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { folderCommands } from "../../domains/folders/hooks";
import type { Folder, FolderStray } from "../../domains/folders/model";
import { formatBytes } from "../../lib/format";
import { Modal } from "../Modal";

/** "Organizar arquivos da pasta": brings the files of the folder's stray items inside it. */
export function OrganizeFolderDialog({ open, onOpenChange, folder }: { open: boolean; onOpenChange(open: boolean): void; folder: Folder }) {
  const { t } = useTranslation();
  const [strays, setStrays] = useState<FolderStray[] | null>(null);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [moving, setMoving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    if (!open) return;
    let live = true;
    setStrays(null);
    folderCommands.listStrays(folder.id).then(
      (answer) => {
        if (!live) return;
        const list = Array.isArray(answer) ? answer : [];
        setStrays(list);
        setChosen(new Set(list.filter((entry) => !entry.busy).map((entry) => entry.id)));
      },
      (reason: unknown) => {
        if (!live) return;
        toast.error(String(reason));
        setStrays([]);
        setChosen(new Set());
      },
    );
    return () => {
      live = false;
    };
  }, [open, folder.id, round]);

  const selected = (strays ?? []).filter((entry) => chosen.has(entry.id) && !entry.busy);
  const size = selected.reduce((sum, entry) => sum + entry.sizeBytes, 0);
  const toggle = (id: string) =>
    setChosen((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const move = async () => {
    setMoving(true);
    setError(null);
    try {
      const answer = await folderCommands.organize(folder.id, selected.map((entry) => entry.id));
      if (answer.moved > 0) toast.success(t("organize.moved", { count: answer.moved }));
      if (answer.failed.length > 0) {
        toast.error(t("organize.someFailed"), { description: <span className="pre-lines">{answer.failed.join("\n")}</span> });
        setRound((n) => n + 1);
      } else onOpenChange(false);
    } catch (reason) {
      setError(String(reason));
    } finally {
      setMoving(false);
    }
  };
  const count = strays?.length ?? 0;
  return (
    <Modal
      open={open}
      onOpenChange={(value) => !moving && onOpenChange(value)}
      dismissible={!moving}
      title={t("organize.title")}
      description={t("organize.description", { count: Math.max(count, 1), name: folder.name })}
      testId="organize-folder"
    >
      {strays === null ? (
        <p className="muted">{t("organize.searching")}</p>
      ) : strays.length === 0 ? (
        <p className="muted">{t("organize.none")}</p>
      ) : (
        <>
          <div className="toggle-rows">
            {strays.map((entry) => (
              <label key={entry.id} className={["toggle-row", entry.busy ? "toggle-row-busy" : ""].filter(Boolean).join(" ")} data-stray-id={entry.id}>
                <input type="checkbox" disabled={entry.busy || moving} checked={!entry.busy && chosen.has(entry.id)} onChange={() => toggle(entry.id)} />
                <span className="toggle-row-title">{entry.title}</span>
                <span className="muted">{entry.busy ? t("organize.busy") : formatBytes(entry.sizeBytes)}</span>
              </label>
            ))}
          </div>
          <p className="modal-note" data-testid="organize-summary">
            {folder.customPath || t("organize.insideContent")} · {t("organize.selected", { count: selected.length, size: formatBytes(size) })}
          </p>
        </>
      )}
      {error && <p className="error-box" role="alert">{error}</p>}
      <div className="modal-actions">
        <button type="button" className="button" disabled={moving} onClick={() => onOpenChange(false)}>
          {t("folders.cancel")}
        </button>
        <button type="button" className="button button-primary" disabled={moving || selected.length === 0} onClick={() => void move()}>
          {moving && <Loader2 className="spin" size={15} aria-hidden="true" />}
          {t("organize.move")}
        </button>
      </div>
    </Modal>
  );
}
