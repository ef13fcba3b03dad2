// The sample transcript's looping clock, ticking while `running`.
import { useEffect, useState } from "react";
import { sampleTimeAt } from "./cues";

const TICK_MS = 100;

export function useSampleClock(running: boolean): number {
  const [clock, setClock] = useState(0);
  useEffect(() => {
    if (!running) return;
    const began = performance.now();
    const timer = setInterval(() => setClock(sampleTimeAt((performance.now() - began) / 1000)), TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return clock;
}
