// A surface of library cards (the main grid, the search results, a folder's
// view): cards with the home grid's actions, menus and selection, and the
// floating selection bar. The home grid provides the context; a folder view
// renders `GridSurface` with its own ordered items.
import { createContext, useContext, useEffect, type ReactNode } from "react";
import { CardGrid } from "../../../components/library/CardGrid";
import { SelectionBar } from "../../../components/library/SelectionBar";
import { VideoCard, type CardHandlers } from "../../../components/library/VideoCard";
import type { GroupAction } from "../../../domains/library/actions";
import type { LibraryItem, LibraryVideo, SelectionGroup } from "../../../domains/library/model";

export type Surface = "main" | "search" | "folder";

export interface GridContextValue {
  toVideo(item: LibraryItem): LibraryVideo;
  handlersFor(surface: Surface): CardHandlers;
  /** The ids a surface shows, in order, for Shift ranges. */
  setShown(surface: Surface, ids: readonly string[]): void;
  selection: ReadonlySet<string>;
  /** Selected items still in the library. */
  selectedCount: number;
  selectionGroup: SelectionGroup | undefined;
  stopping: ReadonlySet<string>;
  unseenMoments: ReadonlyMap<string, number>;
  runGroupAction(action: GroupAction): void;
  clearSelection(): void;
}

export const GridContext = createContext<GridContextValue | null>(null);

export function useGrid(): GridContextValue {
  const grid = useContext(GridContext);
  if (!grid) throw new Error("GridSurface outside the home grid");
  return grid;
}

export interface Leading {
  key: string;
  node: ReactNode;
}

export interface GridSurfaceProps {
  surface: Surface;
  /** The items in the order shown. */
  items: readonly LibraryItem[];
  /** Cells before the item cards (the folder cards of the main grid). */
  leading?: readonly Leading[];
  scroller: HTMLElement | null;
  /** The floating bar shows on the surface the user works in. */
  showBar: boolean;
  testId?: string;
}

export function GridSurface({ surface, items, leading = [], scroller, showBar, testId }: GridSurfaceProps) {
  const grid = useGrid();
  const handlers = grid.handlersFor(surface);
  const { setShown } = grid;
  useEffect(() => setShown(surface, items.map((item) => item.id)), [setShown, surface, items]);
  return (
    <>
      <CardGrid
        count={leading.length + items.length}
        scroller={scroller}
        testId={testId}
        cellKey={(index) => (index < leading.length ? `folder:${leading[index]!.key}` : items[index - leading.length]!.id)}
        renderCell={(index) => {
          if (index < leading.length) return leading[index]!.node;
          // Card models are made only for the cards drawn.
          const video = grid.toVideo(items[index - leading.length]!);
          return (
            <VideoCard
              video={video}
              selected={grid.selection.has(video.id)}
              stopping={grid.stopping.has(video.id)}
              unseenMoments={grid.unseenMoments.get(video.id) ?? 0}
              handlers={handlers}
            />
          );
        }}
      />
      {showBar && grid.selectedCount > 0 && grid.selectionGroup !== undefined && (
        <SelectionBar
          count={grid.selectedCount}
          group={grid.selectionGroup}
          onAction={grid.runGroupAction}
          onClear={grid.clearSelection}
        />
      )}
    </>
  );
}
