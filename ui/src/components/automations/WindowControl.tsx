// "Aparece em": when a layer card shows, as a part of the cut.
import { useEffect, useRef, useState } from "react";
import { useDelayedStore } from "./useDelayedStore";
import { useTranslation } from "react-i18next";
import { activePreset, moveWindowEnd, nearerEnd, referenceSeconds, WINDOW_PRESETS, type LayerWindow } from "../../domains/automations/layerWindow";

const percent = (value: number) => `${Math.round(value * 100)}%`;

export function WindowControl({ value, referenceDuration, onStore }: { value: LayerWindow; referenceDuration?: number | null; onStore(window: LayerWindow): void }) {
  const { t } = useTranslation();
  const [window, setWindow] = useState(value);
  const bar = useRef<HTMLDivElement | null>(null);
  const dragging = useRef<"from" | "to" | null>(null);
  const store = useDelayedStore(onStore);
  useEffect(() => setWindow(value), [value.from, value.to]); // eslint-disable-line react-hooks/exhaustive-deps

  const change = (next: LayerWindow) => {
    setWindow(next);
    store(next);
  };
  const at = (clientX: number) => {
    const box = bar.current?.getBoundingClientRect();
    return box && box.width > 0 ? (clientX - box.left) / box.width : 0;
  };
  const active = activePreset(window);
  return (
    <div className="automation-field automation-window" data-testid="automation-window">
      <span>
        {t("automations.window.label")} {percent(window.from)} – {percent(window.to)}
      </span>
      <div
        ref={bar}
        className="automation-window-bar"
        onPointerDown={(event) => {
          const end = nearerEnd(window, at(event.clientX));
          dragging.current = end;
          event.currentTarget.setPointerCapture?.(event.pointerId);
          change(moveWindowEnd(window, end, at(event.clientX)));
        }}
        onPointerMove={(event) => dragging.current && change(moveWindowEnd(window, dragging.current, at(event.clientX)))}
        onPointerUp={() => (dragging.current = null)}
      >
        <span className="automation-window-range" style={{ left: percent(window.from), width: percent(window.to - window.from) }} />
        <span className="automation-window-handle" role="slider" aria-label={t("automations.window.start")} aria-valuenow={Math.round(window.from * 100)} style={{ left: percent(window.from) }} />
        <span className="automation-window-handle" role="slider" aria-label={t("automations.window.end")} aria-valuenow={Math.round(window.to * 100)} style={{ left: percent(window.to) }} />
      </div>
      <div className="automation-chips">
        {WINDOW_PRESETS.map((preset) => (
          <button key={preset.key} type="button" className={`automation-chip${active === preset.key ? " is-on" : ""}`} onClick={() => change({ from: preset.from, to: preset.to })}>
            {t(`automations.window.preset.${preset.key}`)}
          </button>
        ))}
      </div>
      <small className="automation-muted">
        {referenceDuration && referenceDuration > 0
          ? t("automations.window.reference", { from: referenceSeconds(window.from, referenceDuration), to: referenceSeconds(window.to, referenceDuration) })
          : t("automations.window.relative")}
      </small>
    </div>
  );
}
