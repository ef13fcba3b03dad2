// The edit flow: the adjust step, the preparing step while several cuts are
// compiled into one source, and the editor. Closing at any step drops what a
// late compile answer brings and removes compiled files that were not used.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { listen } from "../../core/bridge";
import { speedOf, type AdjustClip, type AdjustResolution, type AdjustSource } from "../../domains/editor/adjust";
import { compiledChatOf, type CompiledChat } from "../../domains/editor/chatEdit";
import { compileClips, confirmPlan, itemVersion, nextPercent, type FlowStep, type Trim } from "../../domains/editor/flow";
import type { OutputMode } from "../../domains/editor/scenes";
import { useFolders } from "../../domains/folders/hooks";
import { useLibrary } from "../../domains/library/hooks";
import { useModalEsc } from "../../domains/modalEsc/hooks";
import type { EditorProps } from "../../pages/main/home/screens";
import { keepFloatingLayers } from "../ContextMenu";
import { ProgressBar } from "../ProgressBar";
import { AdjustStep } from "./AdjustStep";
import { EditorScreen, type EditorSource } from "./EditorScreen";

interface Compiled {
  fileName: string;
  title: string;
}

const keepOpen = (event: Event) => event.preventDefault();

function scrollLibraryToTop() {
  window.scrollTo({ top: 0 });
  document.querySelectorAll<HTMLElement>("[data-grid-surface]").forEach((element) => element.scrollTo?.({ top: 0 }));
}

export function EditorFlowDialog({ open, onOpenChange, itemId, source: sourceRel, title, durationSeconds, width, height, filesFolderId }: EditorProps) {
  const { t } = useTranslation();
  const library = useLibrary();
  const folders = useFolders().folders ?? [];
  const { modalEsc } = useModalEsc();
  const adjustSource: AdjustSource = useMemo(
    () => ({ itemId, sourceRel: sourceRel ?? "", title, durationSeconds, width, height, filesFolderId }),
    [itemId, sourceRel, title, durationSeconds, width, height, filesFolderId],
  );
  const [step, setStep] = useState<FlowStep>("adjust");
  const [clips, setClips] = useState<AdjustClip[] | null>(null);
  const [outputMode, setOutputMode] = useState<OutputMode>("9:16");
  const [trim, setTrim] = useState<Trim | null>(null);
  const [compiled, setCompiled] = useState<Compiled | null>(null);
  const [compiledChat, setCompiledChat] = useState<CompiledChat | null>(null);
  const [outputName, setOutputName] = useState(() => `${title} – ${t("editor.suffix")}`);
  const [destFolderId, setDestFolderId] = useState<string | null>(null);
  const [percent, setPercent] = useState(0);
  const generation = useRef(0);
  const compiledPath = useRef<string | null>(null);
  const submitted = useRef(false);

  const removeCompiled = useCallback(() => {
    const rel = compiledPath.current;
    compiledPath.current = null;
    if (rel && !submitted.current) library.cleanupEditorSource(rel).catch((error: unknown) => console.error("cleanup_editor_source failed", error));
  }, [library]);

  const close = useCallback(() => {
    generation.current += 1;
    removeCompiled();
    onOpenChange(false);
  }, [removeCompiled, onOpenChange]);

  // Leaving the page with the dialog open (unmount) cleans up the same way.
  const cleanupOnUnmount = useRef(removeCompiled);
  cleanupOnUnmount.current = removeCompiled;
  useEffect(
    () => () => {
      generation.current += 1;
      cleanupOnUnmount.current();
    },
    [],
  );

  useEffect(() => {
    if (step !== "preparing") return;
    return listen<number>("editor-compile://progress", (value) => setPercent((shown) => nextPercent(shown, value)));
  }, [step]);

  const back = useCallback(() => {
    generation.current += 1;
    removeCompiled();
    setCompiled(null);
    setCompiledChat(null);
    setTrim(null);
    setStep("adjust");
  }, [removeCompiled]);

  const confirm = useCallback(
    (confirmed: AdjustClip[], resolution: AdjustResolution) => {
      generation.current += 1;
      const mine = generation.current;
      setClips(confirmed);
      const plan = confirmPlan(confirmed, resolution);
      setOutputMode(plan.outputMode);
      if (plan.kind === "direct") {
        setTrim(plan.trim);
        setCompiled(null);
        setCompiledChat(null);
        setStep("editor");
        return;
      }
      setTrim(null);
      setPercent(0);
      setStep("preparing");
      void compileClips(confirmed, () => generation.current === mine, {
        compile: library.compileEditorSource,
        cleanup: library.cleanupEditorSource,
      }).then(async (outcome) => {
        if (outcome.kind === "stale") return;
        if (outcome.kind === "failed") {
          toast.error(outcome.error);
          setStep("adjust");
          return;
        }
        compiledPath.current = outcome.answer.rel;
        const clipsChat = confirmed.map((clip) => ({ sourceRel: clip.sourceRel, startSec: clip.startSec, endSec: clip.endSec, speed: speedOf(clip) }));
        const chat = await compiledChatOf(clipsChat, library.items ?? []);
        if (generation.current !== mine) return;
        setCompiledChat(chat);
        setCompiled({ fileName: outcome.answer.rel, title: title || t("editor.fallbackTitle") });
        setStep("editor");
      });
    },
    [library, title, t],
  );

  const editorSource: EditorSource | null = compiled
    ? { fileName: compiled.fileName, title: compiled.title, filesFolderId: null, itemId: null, version: compiled.fileName }
    : sourceRel
      ? { fileName: sourceRel, title, filesFolderId, itemId, version: itemVersion(library.items?.find((item) => item.id === itemId), itemId) }
      : null;

  const dismiss = modalEsc.editor
    ? keepFloatingLayers
    : { onEscapeKeyDown: keepOpen, onPointerDownOutside: keepOpen, onInteractOutside: keepOpen };

  return (
    <Dialog.Root open={open} onOpenChange={(value) => !value && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="editor-flow" data-testid="editor-flow" data-step={step} aria-describedby={undefined} {...dismiss}>
          <div className="editor-flow-head">
            <Dialog.Title className="editor-flow-title">{step === "editor" ? t("editor.title") : t("editor.adjust.title")}</Dialog.Title>
            <button type="button" className="icon-button" title={t("editor.close")} onClick={close} data-testid="editor-close">
              <X size={16} />
            </button>
          </div>
          {step === "adjust" && (
            <AdjustStep
              source={adjustSource}
              initialClips={clips}
              outputName={outputName}
              onOutputName={setOutputName}
              destFolderId={destFolderId}
              onDestFolder={setDestFolderId}
              library={library}
              folders={folders}
              onConfirm={confirm}
              onDone={() => {
                submitted.current = true;
                close();
                scrollLibraryToTop();
              }}
            />
          )}
          {step === "preparing" && (
            <div className="editor-preparing" data-testid="editor-preparing">
              <strong>{t("editor.adjust.preparing")}</strong>
              <span data-testid="preparing-percent">{t("editor.adjust.preparingPercent", { percent })}</span>
              <ProgressBar percent={percent} label={t("editor.adjust.preparing")} />
              <button type="button" className="button" onClick={back} data-testid="preparing-cancel">
                {t("editor.adjust.cancel")}
              </button>
            </div>
          )}
          {step === "editor" && editorSource && (
            <EditorScreen
              source={editorSource}
              trim={trim}
              outputMode={outputMode}
              outputName={outputName}
              onOutputName={setOutputName}
              destFolderId={destFolderId}
              onDestFolder={setDestFolderId}
              library={library}
              folders={folders}
              onBack={back}
              compiledChat={compiled ? compiledChat : null}
              onSubmitted={() => {
                submitted.current = true;
                close();
                scrollLibraryToTop();
              }}
            />
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
