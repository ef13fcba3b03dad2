// The profile dialog of one context: profiles on the left, the open profile's
// canvas in the middle and the selected card's options on the right.
import { Check, Copy, Download, Pencil, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { ConfirmDialog } from "../ConfirmDialog";
import { Modal } from "../Modal";
import { duplicateCard, removeCards } from "../../domains/automations/graph";
import { stepCount, type AutomationCard, type AutomationContext, type AutomationProfile } from "../../domains/automations/model";
import { flushAutomationWrites, useAutomations } from "../../domains/automations/store";
import { registerAutomationSource, useAutomationSources, videoEntries } from "../../domains/automations/sources";
import { governingSceneCard } from "../../domains/automations/layerWindow";
import { cardData, EDITABLE_KINDS, outputCanvas, pickLayerAsset, withCardData } from "../../domains/automations/registry";
import { layerAssetOf, usePresetSources, useSavedAssetSources, type SavedAsset } from "../../domains/automations/savedSources";
import { findSourceEntry } from "../../domains/automations/sources";
import { sceneOfCard } from "../../domains/automations/cardEdits";
import type { SavedOverlay } from "../../domains/editor/presets";
import { AssetUploadDialog, type UploadTarget } from "./AssetUploadDialog";
import { flushDelayedStores } from "./useDelayedStore";
import { useFolders } from "../../domains/folders/hooks";
import { useLibrary } from "../../domains/library/hooks";
import { itemThumbnailUrl } from "../../domains/library/model";
import { CardEditorDialog, type ReferenceVideo } from "./CardEditorDialog";
import { CardPreview } from "./CardPreview";
import { PublishConfigDialog } from "../publish/NetworkConfigSection";
import { exportProfile, importProfiles } from "../../domains/automations/transfer";
import { AutomationCanvas } from "./AutomationCanvas";
import { CardInspector } from "./CardInspector";

export interface AutomationDialogProps {
  open: boolean;
  context: AutomationContext;
  selectedId: string | null;
  referenceItemId?: string | null;
  onClose(): void;
  onChange(id: string | null): void;
  onCustomize?(profile: AutomationProfile, card: AutomationCard): void;
  onPublishConfig?(profile: AutomationProfile, card: AutomationCard): void;
}

function RenameBox({ name, onDone }: { name: string; onDone(name: string | null): void }) {
  const [value, setValue] = useState(name);
  const done = useRef(false);
  const finish = (next: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(next);
  };
  return (
    <input
      className="input"
      autoFocus
      value={value}
      aria-label={name}
      onFocus={(event) => event.target.select()}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") finish(value);
        if (event.key === "Escape") {
          event.preventDefault();
          event.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(value)}
    />
  );
}

export function AutomationDialog({ open, context, selectedId, referenceItemId, onClose, onChange, onCustomize, onPublishConfig }: AutomationDialogProps) {
  const { t } = useTranslation();
  const automations = useAutomations();
  const sources = useAutomationSources();
  const mine = automations.profiles.filter((profile) => profile.context === context);
  const inUse = mine.find((profile) => profile.id === selectedId) ?? null;
  const [openId, setOpenId] = useState<string | null>(null);
  const [cardId, setCardId] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<AutomationProfile | null>(null);
  const current = mine.find((profile) => profile.id === openId) ?? null;
  const [editing, setEditing] = useState<string | null>(null);
  const [publishing, setPublishing] = useState<string | null>(null);
  const [uploading, setUploading] = useState<{ cardId: string; target: UploadTarget; title: string } | null>(null);
  useSavedAssetSources(open);
  // Legacy cards name saved looks and designs: the previews resolve them too.
  usePresetSources(open);
  const library = useLibrary();
  const { folders } = useFolders();
  const items = library.items;
  useEffect(() => registerAutomationSource("videos", videoEntries(items ?? [])), [items]);
  const item = referenceItemId ? (items ?? []).find((entry) => entry.id === referenceItemId) : undefined;
  const reference: ReferenceVideo | null = item
    ? {
        itemId: item.id,
        title: item.title,
        frameUrl: itemThumbnailUrl(item, library.contentPath, folders),
        width: item.width && item.width > 0 ? item.width : 1920,
        height: item.height && item.height > 0 ? item.height : 1080,
        durationSeconds: item.durationSeconds ?? 0,
      }
    : null;

  // On opening, and when the open profile leaves the list: the one in use, else the first.
  useEffect(() => {
    if (!open) {
      setOpenId(null);
      return;
    }
    if (current) return;
    setOpenId(inUse?.id ?? mine[0]?.id ?? null);
    setCardId(null);
  }, [open, current, inUse, mine]);

  const close = () => {
    flushDelayedStores();
    flushAutomationWrites();
    setRenaming(null);
    onClose();
  };
  const openProfile = (id: string) => {
    setOpenId(id);
    setCardId(null);
  };
  const create = () => openProfile(automations.create(context, t("automations.profiles.defaultName", { n: mine.length + 1 })).id);
  const duplicate = (profile: AutomationProfile) => {
    const copy = automations.duplicate(profile.id, t("automations.profiles.copyName", { name: profile.name }));
    if (copy) openProfile(copy.id);
  };
  const doExport = async (profile: AutomationProfile) => {
    try {
      if (await exportProfile(profile)) toast.success(t("automations.transfer.exported"));
    } catch (error) {
      console.error("export automation failed", error);
      toast.error(t("automations.transfer.exportFailed"));
    }
  };
  const doImport = async () => {
    try {
      const read = await importProfiles();
      if (!read) return;
      let last: AutomationProfile | null = null;
      for (const profile of read.profiles) last = automations.importProfile({ ...profile, context });
      if (last) openProfile(last.id);
      if (read.dropped > 0) toast.warning(t("automations.transfer.importedPartial", { count: read.dropped }));
      else toast.success(t("automations.transfer.imported", { count: read.profiles.length }));
    } catch (error) {
      console.error("import automation failed", error);
      toast.error(t("automations.transfer.importFailed"));
    }
  };
  const confirmDelete = (profile: AutomationProfile) => {
    if (profile.id === selectedId) onChange(null);
    if (profile.id === openId) setOpenId(null);
    automations.remove(profile.id);
  };
  const mutate = (change: (profile: AutomationProfile) => AutomationProfile) => current && automations.mutate(current.id, change);
  const selectedCard = current?.cards.find((card) => card.id === cardId) ?? null;
  const editingCard = current?.cards.find((card) => card.id === editing) ?? null;
  const publishCard = current?.cards.find((card) => card.id === publishing) ?? null;
  const setConfig = (id: string, config: Record<string, unknown>) =>
    mutate((profile) => ({ ...profile, cards: profile.cards.map((card) => (card.id === id ? { ...card, config } : card)) }));
  // The scene whose output a card is seen in.
  const sceneOf = (id: string) => {
    const card = current ? governingSceneCard(current, id) : null;
    return card ? sceneOfCard(card, sources.scenePresets) : null;
  };
  const previewScene = selectedCard ? sceneOf(selectedCard.id) : null;
  const introItem =
    selectedCard && (selectedCard.kind === "addIntro" || selectedCard.kind === "addOutro")
      ? (items ?? []).find((entry) => entry.id === findSourceEntry(sources.videos, selectedCard.config.video)?.id)
      : undefined;
  const uploaded = (saved: SavedAsset | SavedOverlay) => {
    const card = uploading && current?.cards.find((entry) => entry.id === uploading.cardId);
    if (!uploading || !card) return;
    if (uploading.target === "overlayAsset") {
      setConfig(card.id, { ...card.config, overlayAsset: saved.id });
      return;
    }
    const picked = pickLayerAsset(card.kind, card.config, cardData(card), layerAssetOf(saved as SavedAsset));
    setConfig(card.id, withCardData(picked.config, picked.data));
  };
  const customize =
    onCustomize && current
      ? (card: AutomationCard) => onCustomize(current, card)
      : (card: AutomationCard) => EDITABLE_KINDS.includes(card.kind) && setEditing(card.id);

  return (
    <Modal
      open={open}
      onOpenChange={(next) => !next && close()}
      title={
        <span className="automation-dialog-title">
          {t(`automations.button.label.${context}`)}
          <small>{inUse ? t("automations.header.inUse", { name: inUse.name }) : t("automations.header.none")}</small>
        </span>
      }
      className="automation-dialog"
      testId="automation-dialog"
      // Escape while renaming cancels the rename, not the dialog.
      dismissible={renaming === null}
    >
      <div className="automation-layout">
        <nav className="automation-profiles" aria-label={t("automations.profiles.title")}>
          <h3>{t("automations.profiles.title")}</h3>
          <div className="automation-profile-buttons">
            <button type="button" className="button" onClick={() => void doImport()}>
              {t("automations.profiles.import")}
            </button>
            <button type="button" className="button button-primary" onClick={create}>
              {t("automations.profiles.new")}
            </button>
          </div>
          {mine.length === 0 && <p className="automation-muted">{t("automations.profiles.empty")}</p>}
          <ul>
            {mine.map((profile) => (
              <li key={profile.id} className={`automation-profile-row${profile.id === openId ? " is-open" : ""}`} data-testid="automation-profile-row">
                {renaming === profile.id ? (
                  <RenameBox
                    name={profile.name}
                    onDone={(name) => {
                      setRenaming(null);
                      const trimmed = name?.trim() ?? "";
                      if (trimmed !== "" && trimmed !== profile.name) automations.update(profile.id, { name: trimmed });
                    }}
                  />
                ) : (
                  <button type="button" className="automation-profile-open" onClick={() => openProfile(profile.id)}>
                    <span>
                      {profile.id === selectedId && <Check size={12} aria-hidden="true" />} {profile.name}
                    </span>
                    <small>{t("automations.profiles.steps", { count: stepCount(profile) })}</small>
                  </button>
                )}
                <span className="automation-profile-actions">
                  <button type="button" title={t("automations.profiles.rename")} aria-label={t("automations.profiles.rename")} onClick={() => setRenaming(profile.id)}>
                    <Pencil size={12} aria-hidden="true" />
                  </button>
                  <button type="button" title={t("automations.profiles.duplicate")} aria-label={t("automations.profiles.duplicate")} onClick={() => duplicate(profile)}>
                    <Copy size={12} aria-hidden="true" />
                  </button>
                  <button type="button" title={t("automations.profiles.export")} aria-label={t("automations.profiles.export")} onClick={() => void doExport(profile)}>
                    <Download size={12} aria-hidden="true" />
                  </button>
                  <button type="button" title={t("automations.profiles.delete")} aria-label={t("automations.profiles.delete")} onClick={() => setDeleting(profile)}>
                    <Trash2 size={12} aria-hidden="true" />
                  </button>
                </span>
              </li>
            ))}
          </ul>
        </nav>
        <section className="automation-middle">
          {current ? (
            <AutomationCanvas key={current.id} profile={current} sources={sources} selectedId={cardId} onSelect={setCardId} onChange={mutate} />
          ) : (
            <div className="automation-empty">
              <h3>{t("automations.emptyTitle")}</h3>
              <p className="automation-muted">{t("automations.emptyHint")}</p>
              <button type="button" className="button button-primary" onClick={create}>
                {t("automations.profiles.new")}
              </button>
            </div>
          )}
        </section>
        <CardInspector
          card={selectedCard}
          context={context}
          sources={sources}
          hasReference={reference !== null}
          referenceDuration={reference?.durationSeconds ?? null}
          preview={
            selectedCard && selectedCard.kind !== "trigger" ? (
              <CardPreview
                card={selectedCard}
                scene={previewScene}
                sources={sources}
                introUrl={introItem ? itemThumbnailUrl(introItem, library.contentPath, folders) : null}
                reference={{ url: reference?.frameUrl ?? null, width: reference?.width ?? null, height: reference?.height ?? null }}
              />
            ) : undefined
          }
          onConfig={setConfig}
          onDuplicate={(id) => {
            let copyId: string | null = null;
            mutate((profile) => {
              const result = duplicateCard(profile, id);
              copyId = result.card?.id ?? null;
              return result.profile;
            });
            if (copyId) setCardId(copyId);
          }}
          onRemove={(id) => {
            mutate((profile) => removeCards(profile, [id]));
            setCardId(null);
          }}
          onCustomize={customize}
          onAddAsset={(target, title) => selectedCard && setUploading({ cardId: selectedCard.id, target, title })}
          onPublishConfig={onPublishConfig && current ? (card: AutomationCard) => onPublishConfig(current, card) : (card: AutomationCard) => setPublishing(card.id)}
        />
      </div>
      <footer className="automation-footer">
        <small className="automation-muted">{t("automations.previewNote")}</small>
        {inUse && (
          <button
            type="button"
            className="button"
            onClick={() => onChange(null)}
          >
            {t("automations.footer.clear")}
          </button>
        )}
        <button
          type="button"
          className="button button-primary"
          disabled={!current}
          onClick={() => {
            if (!current) return;
            onChange(current.id);
            close();
          }}
        >
          {current && current.id === selectedId ? t("automations.footer.done") : t("automations.footer.use")}
        </button>
      </footer>
      {editingCard && (
        <CardEditorDialog
          open
          card={editingCard}
          reference={reference}
          sources={sources}
          output={outputCanvas(sceneOf(editingCard.id), reference?.width, reference?.height)}
          onConfig={(config) => setConfig(editingCard.id, config)}
          onClose={() => setEditing(null)}
        />
      )}
      {uploading && <AssetUploadDialog target={uploading.target} title={uploading.title} onSaved={uploaded} onClose={() => setUploading(null)} />}
      {publishCard && (
        <PublishConfigDialog
          open
          onOpenChange={(next) => {
            if (next) return;
            flushAutomationWrites();
            setPublishing(null);
          }}
          networks={typeof publishCard.config.networks === "string" ? publishCard.config.networks : ""}
          value={(cardData(publishCard)?.networks ?? null) as Parameters<typeof PublishConfigDialog>[0]["value"]}
          onChange={(networks) => setConfig(publishCard.id, withCardData(publishCard.config, { ...(cardData(publishCard) ?? {}), networks }))}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(next) => !next && setDeleting(null)}
        title={t("automations.deleteTitle")}
        description={t("automations.deleteMessage", { name: deleting?.name ?? "" })}
        confirmLabel={t("automations.deleteConfirm")}
        onConfirm={() => deleting && confirmDelete(deleting)}
      />
    </Modal>
  );
}
