// The review screens and the batch pump of the main window, over the shared runs list.
import { cancelRun, makeRun, persistRun, useAutomationRuns } from "../../domains/automations/runs";
import { registerAutomationReviewScreens } from "./automationReviewScreens";

function useRuns() {
  return useAutomationRuns().runs;
}

registerAutomationReviewScreens({
  useRuns,
  persistRun: (run) => void persistRun(run),
  cancelRun,
  makeJoinedRun: (profile, item, itemId, fields) => makeRun(profile, item ?? { id: itemId, title: "", automation: null }, "end", fields),
});

