import * as Dialog from "@radix-ui/react-dialog";
import { Search, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { keepFloatingLayers } from "../../../components/ContextMenu";
import { searchByTitle } from "../../../domains/library/filter";
import type { LibraryItem } from "../../../domains/library/model";
import { GridSurface } from "./gridSurface";

/** The search waits this long after the last keystroke. */
const SEARCH_DELAY_MS = 200;

export interface SearchDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The whole library, in and out of folders, in the core's order. */
  items: readonly LibraryItem[];
}

/** "Pesquisar vídeos": titles of the whole library, unfiltered, as home-grid cards. */
export function SearchDialog({ open, onOpenChange, items }: SearchDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [query, setQuery] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);

  useEffect(() => {
    const timer = window.setTimeout(() => setQuery(text.trim().toLowerCase()), SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [text]);
  useEffect(() => {
    if (open) return;
    setText("");
    setQuery("");
  }, [open]);
  const results = useMemo(() => searchByTitle(items, query), [items, query]);

  let body;
  if (query === "") {
    body = (
      <div className="search-empty">
        <Search size={30} aria-hidden="true" />
        <p className="muted">{t("search.prompt")}</p>
      </div>
    );
  } else if (results.length === 0) {
    body = (
      <div className="search-empty" data-testid="search-none">
        <p>
          <strong>{t("search.noResults", { query })}</strong>
        </p>
        <p className="muted">{t("search.noResultsHint")}</p>
      </div>
    );
  } else {
    body = (
      <>
        <p className="muted search-count" data-testid="search-count">
          {t("search.results", { count: results.length })}
        </p>
        <GridSurface surface="search" items={results} scroller={scroller} showBar testId="search-grid" />
      </>
    );
  }

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content
          className="modal modal-large search-dialog"
          data-testid="search-dialog"
          {...keepFloatingLayers}
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            field.current?.focus();
          }}
        >
          <div className="modal-body search-head">
            <Dialog.Title className="modal-title">{t("search.title")}</Dialog.Title>
            <Dialog.Description className="modal-description">{t("search.description")}</Dialog.Description>
            <div className="search-field">
              <Search size={16} aria-hidden="true" />
              <input
                ref={field}
                className="text-field"
                placeholder={t("search.placeholder")}
                value={text}
                onChange={(event) => setText(event.currentTarget.value)}
              />
              {text !== "" && (
                <button
                  type="button"
                  className="icon-button"
                  aria-label={t("search.clear")}
                  title={t("search.clear")}
                  onClick={() => {
                    setText("");
                    field.current?.focus();
                  }}
                >
                  <X size={15} />
                </button>
              )}
            </div>
          </div>
          <div className="search-results" ref={setScroller}>
            {body}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
