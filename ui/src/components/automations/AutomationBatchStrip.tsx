// Above the library grid: the joined batches still waiting, merging or failed.
import { AlertTriangle, Layers, Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { AutomationBatch, BatchRun } from "../../domains/automations/batches";
import "../../styles/review.css";

export interface AutomationBatchStripProps {
  batches: readonly AutomationBatch[];
  runs: readonly Pick<BatchRun, "itemId" | "status" | "batchId">[];
  onDismiss(): void;
}

const SHOWN = new Set(["waiting", "merging", "error"]);

export function AutomationBatchStripView({ batches, runs, onDismiss }: AutomationBatchStripProps) {
  const { t } = useTranslation();
  const shown = batches.filter((batch) => SHOWN.has(batch.status));
  if (shown.length === 0) return null;
  return (
    <div className="automation-batch-strip" data-testid="automation-batch-strip">
      {shown.map((batch) => {
        const total = batch.memberIds.length;
        const done = batch.memberIds.filter((member) => runs.some((run) => run.batchId === batch.id && run.itemId === member && run.status === "success")).length;
        return (
          <div key={batch.id} className={`automation-batch automation-batch-${batch.status}`} data-testid="automation-batch" data-status={batch.status}>
            {batch.status === "error" ? <AlertTriangle size={16} /> : batch.status === "merging" ? <Loader2 size={16} className="spin" /> : <Layers size={16} />}
            <div className="automation-batch-text">
              <strong>{t("automations.batch.title", { count: total, title: batch.title })}</strong>
              {batch.status === "error" && <span>{batch.reason || t("automations.batch.failed")}</span>}
              {batch.status === "merging" && <span>{t("automations.batch.merging")}</span>}
              {batch.status === "waiting" && (
                <>
                  <span>{t("automations.batch.waiting", { done, total })}</span>
                  <span className="automation-batch-bar">
                    <span style={{ width: `${total > 0 ? (done / total) * 100 : 0}%` }} />
                  </span>
                </>
              )}
            </div>
          </div>
        );
      })}
      {shown.some((batch) => batch.status === "error") && (
        <button type="button" className="button small" onClick={onDismiss}>
          {t("automations.batch.dismiss")}
        </button>
      )}
    </div>
  );
}
