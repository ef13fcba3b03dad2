import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from "react";

// Card geometry: a 16:9 picture over a fixed information block.
export const CARD_GAP = 16;
export const CARD_INFO_HEIGHT = 104;
const OVERSCAN_ROWS = 2;

/** One column, two from medium widths, three from large widths. */
export const columnsFor = (width: number): number => (width >= 960 ? 3 : width >= 600 ? 2 : 1);

export interface CardGridProps {
  count: number;
  cellKey(index: number): string;
  renderCell(index: number): ReactNode;
  /** The scrolling element the grid lies in. */
  scroller: HTMLElement | null;
  testId?: string;
}

interface Layout {
  columns: number;
  rowHeight: number;
  first: number;
  last: number;
}

/**
 * A grid of equal cards that draws only the rows near the visible part of its
 * scroller, so a library of many thousands of items stays quick.
 */
export function CardGrid({ count, cellKey, renderCell, scroller, testId }: CardGridProps) {
  const grid = useRef<HTMLDivElement>(null);
  const [layout, setLayout] = useState<Layout>({ columns: 3, rowHeight: 0, first: 0, last: 1 });

  const measure = useCallback(() => {
    const element = grid.current;
    if (!element) return;
    const width = element.clientWidth;
    const columns = columnsFor(width);
    const cardWidth = (width - CARD_GAP * (columns - 1)) / columns;
    const rowHeight = Math.max(1, Math.round((cardWidth * 9) / 16 + CARD_INFO_HEIGHT + CARD_GAP));
    // Until the scroller is known, the window is the viewport.
    const viewTop = scroller ? scroller.getBoundingClientRect().top : 0;
    const viewHeight = scroller ? scroller.clientHeight : window.innerHeight;
    const visibleFrom = viewTop - element.getBoundingClientRect().top;
    const first = Math.max(0, Math.floor(visibleFrom / rowHeight) - OVERSCAN_ROWS);
    const last = Math.max(first, Math.ceil((visibleFrom + viewHeight) / rowHeight) + OVERSCAN_ROWS);
    setLayout((current) =>
      current.columns === columns && current.rowHeight === rowHeight && current.first === first && current.last === last
        ? current
        : { columns, rowHeight, first, last },
    );
  }, [count, scroller]);

  useLayoutEffect(() => {
    measure();
    const element = grid.current;
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => measure());
    if (element) observer?.observe(element);
    if (scroller) observer?.observe(scroller);
    scroller?.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      scroller?.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
    };
  }, [measure, scroller]);

  const rows = Math.ceil(count / layout.columns);
  const firstRow = Math.min(layout.first, rows);
  const lastRow = Math.min(layout.last, rows);
  const cells: ReactNode[] = [];
  for (let index = firstRow * layout.columns; index < Math.min(count, lastRow * layout.columns); index += 1) {
    cells.push(
      <div key={cellKey(index)} className="card-cell" style={{ height: layout.rowHeight - CARD_GAP }}>
        {renderCell(index)}
      </div>,
    );
  }
  return (
    <div
      ref={grid}
      className="card-grid"
      style={{ height: Math.max(0, rows * layout.rowHeight - CARD_GAP) }}
      data-testid={testId}
      data-columns={layout.columns}
    >
      <div
        className="card-grid-rows"
        style={{
          transform: `translateY(${firstRow * layout.rowHeight}px)`,
          gridTemplateColumns: `repeat(${layout.columns}, minmax(0, 1fr))`,
          gap: CARD_GAP,
        }}
      >
        {cells}
      </div>
    </div>
  );
}
