// The automation reviews and batches take their home-screen slots over the run
// engine's runs list and run writers, handed over as values:
//
//   registerAutomationReviewScreens({ useRuns, persistRun, cancelRun, makeJoinedRun });
//
// A window registers them once; the first registration stays (a test page
// hands its own run list before the main page's modules load).
import { useEffect, useMemo, useRef } from "react";
import { AutomationBatchStripView } from "../../components/automations/AutomationBatchStrip";
import { RunReviewDialog, type ReviewRun } from "../../components/automations/RunReviewDialog";
import { batchPump, clearFinishedBatches, currentBatches, persistBatch, useAutomationBatches, type BatchPumpContext, type BatchRun } from "../../domains/automations/batches";
import { useAutomationsWhen } from "../../domains/automations/store";
import { registerEditorPlacement } from "../../domains/folders/placement";
import type { LibraryApi } from "../../domains/library/hooks";
import { homeScreens, registerHomeScreens, type RunReviewSlotProps } from "./home/screens";

export type EngineRun = ReviewRun & BatchRun;

export interface AutomationEngineParts<R extends EngineRun> {
  /** The shared runs list (the engine's hook). */
  useRuns(): readonly R[];
  persistRun(run: R): void;
  cancelRun(id: string): Promise<unknown>;
  makeJoinedRun: BatchPumpContext["makeJoinedRun"];
}

let registered = false;

export function registerAutomationReviewScreens<R extends EngineRun>(engine: AutomationEngineParts<R>): void {
  if (registered) return;
  registered = true;
  function AutomationRunReview({ held, onOpenPublish }: RunReviewSlotProps) {
    return <RunReviewDialog runs={engine.useRuns()} held={held} persistRun={engine.persistRun} cancelRun={engine.cancelRun} onOpenPublish={onOpenPublish} />;
  }
  function AutomationBatchStrip() {
    const { batches } = useAutomationBatches();
    return <AutomationBatchStripView batches={batches} runs={engine.useRuns()} onDismiss={clearFinishedBatches} />;
  }
  /** Runs the batch pump whenever the library, the runs or the batches change, once the library and the profiles are in. */
  function BatchPumpWork({ library }: { library: LibraryApi }) {
    const runs = engine.useRuns();
    const { batches } = useAutomationBatches();
    // Profiles are read only once a batch is waiting or merging.
    const { profiles, loaded: profilesIn } = useAutomationsWhen(batches.some((batch) => batch.status === "waiting" || batch.status === "merging"));
    const latest = useRef<BatchPumpContext | null>(null);
    const ready = useRef(false);
    ready.current = profilesIn;
    latest.current =
      library.items === null
        ? null
        : {
            items: library.items,
            profiles,
            runs,
            batches,
            startMerge: (title, segments, target) => library.startMerge(title, segments, target),
            deleteItem: (id) => library.deleteItem(id),
            placeInFolder: registerEditorPlacement,
            makeJoinedRun: engine.makeJoinedRun,
            persistRun: (run) => engine.persistRun(run as R),
            persistBatch,
            now: Date.now,
          };
    // The batches are read from the shared list at each pass: a pass right after another must see what it wrote.
    const pump = useMemo(() => batchPump(() => (ready.current && latest.current ? { ...latest.current, batches: currentBatches() } : null)), []);
    useEffect(() => {
      void pump.start();
    }, [pump, profilesIn, library.items, runs, batches, profiles]);
    return null;
  }
  registerHomeScreens({ AutomationRunReview, AutomationBatchStrip, backgroundWork: [...homeScreens().backgroundWork, BatchPumpWork] });
}
