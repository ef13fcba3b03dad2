// A frame of a fixed aspect, as large as fits in the space it is given: the
// player's region boxes and the preview's slots need exact picture edges.
import { forwardRef, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";

/** The size of the element `target` holds, kept up to date while it resizes. */
export function useElementSize(target: RefObject<HTMLElement>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useEffect(() => {
    const element = target.current;
    if (!element) return;
    const measure = () => {
      const rect = element.getBoundingClientRect();
      setSize((old) => (old.width === rect.width && old.height === rect.height ? old : { width: rect.width, height: rect.height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [target]);
  return size;
}

export const FitBox = forwardRef<HTMLDivElement, { aspect: number; className?: string; children: ReactNode; testId?: string }>(function FitBox(
  { aspect, className, children, testId },
  ref,
) {
  const outer = useRef<HTMLDivElement>(null);
  const room = useElementSize(outer);
  const ratio = aspect > 0 && Number.isFinite(aspect) ? aspect : 16 / 9;
  const width = Math.min(room.width, room.height * ratio);
  const height = width / ratio;
  return (
    <div ref={outer} className="fit-box">
      <div ref={ref} className={className} data-testid={testId} style={{ width, height }}>
        {children}
      </div>
    </div>
  );
});
