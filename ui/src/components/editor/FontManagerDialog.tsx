// "Fontes personalizadas": the user's own fonts, added from a file, renamed
// and deleted; texts offer them under their synthetic family.
import { Trash2 } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useFonts } from "../../domains/fonts/hooks";
import { Modal } from "../Modal";

export const FONT_FILE_ACCEPT = ".ttf,.otf,.woff2,.woff";

export function FontManagerDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const { fonts, saveFontFromFile, renameFont, deleteFont } = useFonts();
  const input = useRef<HTMLInputElement>(null);
  const [error, setError] = useState<string | null>(null);
  const [names, setNames] = useState<Record<string, string>>({});
  const run = (work: Promise<unknown>) => {
    setError(null);
    work.catch((reason: unknown) => setError(String(reason instanceof Error ? reason.message : reason)));
  };
  return (
    <Modal open onOpenChange={(open) => !open && onClose()} title={t("editor.assets.fonts.title")} testId="font-manager">
      <input
        ref={input}
        type="file"
        accept={FONT_FILE_ACCEPT}
        hidden
        data-testid="font-file"
        onChange={(event) => {
          const file = event.currentTarget.files?.[0];
          event.currentTarget.value = "";
          if (!file) return;
          if (!/\.(ttf|otf|woff2?)$/i.test(file.name)) {
            setError(t("editor.assets.fonts.badType"));
            return;
          }
          run(saveFontFromFile(file.name.replace(/\.[^.]*$/, ""), file));
        }}
      />
      {fonts.length === 0 && <p className="muted small">{t("editor.assets.fonts.empty")}</p>}
      <ul className="font-list">
        {fonts.map((font) => (
          <li key={font.id} className="region-grid" data-testid="font-row">
            <input
              className="text-field"
              value={names[font.id] ?? font.name}
              style={{ fontFamily: font.syntheticFamily }}
              onChange={(event) => setNames({ ...names, [font.id]: event.currentTarget.value })}
              onBlur={() => {
                const name = (names[font.id] ?? font.name).trim();
                if (name && name !== font.name) run(renameFont(font.id, name));
              }}
            />
            <button type="button" className="icon-button" title={t("editor.assets.fonts.delete")} onClick={() => run(deleteFont(font.id))}>
              <Trash2 size={14} />
            </button>
          </li>
        ))}
      </ul>
      {error && <p className="error-text small">{error}</p>}
      <div className="modal-actions">
        <button type="button" className="button" onClick={() => input.current?.click()} data-testid="font-add">
          {t("editor.assets.fonts.add")}
        </button>
        <button type="button" className="button button-primary" onClick={onClose}>
          {t("editor.close")}
        </button>
      </div>
    </Modal>
  );
}
