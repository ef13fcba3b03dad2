// The open profile drawn as cards and links. Every edit goes through `onChange`,
// which stores it in the shared profile list.
import {
  Background,
  BackgroundVariant,
  Handle,
  Position,
  ReactFlow,
  ReactFlowProvider,
  applyEdgeChanges,
  applyNodeChanges,
  useReactFlow,
  type Connection,
  type Edge,
  type EdgeChange,
  type FinalConnectionState,
  type Node,
  type NodeChange,
  type NodeProps,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { Copy, Maximize, Minus, Plus, Trash2 } from "lucide-react";
import { createContext, memo, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { addCard, addDrawnLink, canLink, disconnectCard, duplicateCard, leafCount, moveCards, placeNewCard, removeCards } from "../../domains/automations/graph";
import type { AutomationCard, AutomationProfile, Branch } from "../../domains/automations/model";
import { actionSpec, CONTEXT_ICONS, TONE_CLASSES } from "../../domains/automations/registry";
import { cardSubtitle, cardTitle } from "../../domains/automations/cardView";
import type { AutomationSources } from "../../domains/automations/sources";
import { CardPalette } from "./CardPalette";
import { CardIcon } from "./icons";

const FIT = { padding: 0.25, maxZoom: 1 };
const DROP_LIFT = 26;
const DELETE_KEYS = ["Backspace", "Delete"];
const PRO_OPTIONS = { hideAttribution: true };

/**
 * A handler of fixed identity that runs the latest code. The canvas copies every prop that
 * changes into its store, and each copy wakes every card and link: fixed handlers keep a
 * drag frame down to the moved card.
 */
function useLatest<A extends unknown[], R>(handler: (...args: A) => R): (...args: A) => R {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}

/**
 * The drawn list after the profile changed: entries whose built form did not change keep the
 * drawn object (with its measured size and the canvas's own state), the others take the
 * measured size of the one they replace so the canvas does not measure every card again.
 */
export function keepDrawn<T extends { id: string; measured?: unknown }>(built: readonly T[], before: readonly T[], drawn: readonly T[]): T[] {
  const unchanged = new Set(before);
  const shown = new Map(drawn.map((entry) => [entry.id, entry]));
  return built.map((entry) => {
    const now = shown.get(entry.id);
    if (!now) return entry;
    if (unchanged.has(entry)) return now;
    return now.measured !== undefined && entry.measured === undefined ? { ...entry, measured: now.measured } : entry;
  });
}

/**
 * The parent and branch of a link dropped on empty canvas, or null when it landed on a card,
 * made a link, or was drawn from a card's input (a new card only goes below an output).
 */
export function droppedLink(state: Pick<FinalConnectionState, "isValid" | "toNode" | "fromNode" | "fromHandle">): { parentId: string; branch: Branch | undefined } | null {
  if (state.isValid || state.toNode || !state.fromNode || state.fromHandle?.type !== "source") return null;
  const handle = state.fromHandle.id;
  return { parentId: state.fromNode.id, branch: handle === "yes" || handle === "no" ? handle : undefined };
}

interface CardNodeData extends Record<string, unknown> {
  card: AutomationCard;
  title: string;
  subtitle: string;
  outputs: number;
}

type CardNode = Node<CardNodeData, "card">;

interface CardActions {
  duplicate(id: string): void;
  remove(id: string): void;
}
const CardActionsContext = createContext<CardActions>({ duplicate: () => {}, remove: () => {} });

function CardNodeView({ data, selected }: NodeProps<CardNode>) {
  const { t } = useTranslation();
  const actions = useContext(CardActionsContext);
  const { card } = data;
  const trigger = card.kind === "trigger";
  const spec = actionSpec(card.kind);
  const tone = TONE_CLASSES[spec?.tone ?? "neutral"];
  const icon = trigger ? CONTEXT_ICONS.extraction : (spec?.icon ?? "");
  return (
    <div className={`automation-card${selected ? " is-selected" : ""}`} data-testid={`automation-card-${card.kind}`} data-card-id={card.id}>
      {!trigger && <Handle type="target" position={Position.Left} />}
      <span className={`automation-tile ${tone.tile}`}>
        <CardIcon name={(data.icon as string | undefined) ?? icon} className={tone.icon} />
      </span>
      <span className="automation-card-text">
        <strong>{data.title}</strong>
        <small>{data.subtitle}</small>
      </span>
      {trigger && <span className="automation-tag">{t("automations.trigger.tag")}</span>}
      {data.outputs > 1 && <span className="automation-badge">{t("automations.canvas.outputs", { count: data.outputs })}</span>}
      {!trigger && (
        <span className="automation-card-hover nodrag">
          <button type="button" title={t("automations.inspector.duplicate")} aria-label={t("automations.inspector.duplicate")} onClick={() => actions.duplicate(card.id)}>
            <Copy size={12} aria-hidden="true" />
          </button>
          <button type="button" title={t("automations.inspector.remove")} aria-label={t("automations.inspector.remove")} onClick={() => actions.remove(card.id)}>
            <Trash2 size={12} aria-hidden="true" />
          </button>
        </span>
      )}
      {card.kind === "condition" ? (
        <>
          <Handle type="source" position={Position.Right} id="yes" style={{ top: "30%" }} />
          <span className="automation-branch automation-branch-yes">{t("automations.condition.yes")}</span>
          <Handle type="source" position={Position.Right} id="no" style={{ top: "75%" }} />
          <span className="automation-branch automation-branch-no">{t("automations.condition.no")}</span>
        </>
      ) : (
        <Handle type="source" position={Position.Right} />
      )}
    </div>
  );
}

// Memoised: a drag re-renders only the card that moves.
const NODE_TYPES = { card: memo(CardNodeView) };

const menuAt = (event: React.MouseEvent | MouseEvent) => {
  event.preventDefault();
  return { x: event.clientX, y: event.clientY };
};

type Menu = { x: number; y: number } & ({ kind: "card"; id: string } | { kind: "edge"; id: string } | { kind: "pane" });
interface PendingDrop {
  parentId: string;
  branch: Branch | undefined;
  x: number;
  y: number;
}

export interface AutomationCanvasProps {
  profile: AutomationProfile;
  sources: AutomationSources;
  selectedId: string | null;
  onSelect(id: string | null): void;
  onChange(change: (profile: AutomationProfile) => AutomationProfile): void;
}

function CanvasInner({ profile, sources, selectedId, onSelect, onChange }: AutomationCanvasProps) {
  const { t } = useTranslation();
  const flow = useReactFlow();
  const [menu, setMenu] = useState<Menu | null>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [pending, setPending] = useState<PendingDrop | null>(null);

  // Cards that did not change keep their node object, so only changed cards redraw; their
  // texts are worked out again only when the card, the lists or the language change.
  const previous = useRef(new Map<string, CardNode>());
  const labels = useRef({ t, sources, context: profile.context, byCard: new WeakMap<AutomationCard, { title: string; subtitle: string }>() });
  const built = useMemo<CardNode[]>(() => {
    if (labels.current.t !== t || labels.current.sources !== sources || labels.current.context !== profile.context)
      labels.current = { t, sources, context: profile.context, byCard: new WeakMap() };
    const textsOf = (card: AutomationCard) => {
      let texts = labels.current.byCard.get(card);
      if (!texts) {
        texts = { title: cardTitle(t, card, profile.context), subtitle: cardSubtitle(t, card, profile.context, sources) };
        labels.current.byCard.set(card, texts);
      }
      return texts;
    };
    const outgoing = new Map<string, number>();
    for (const link of profile.links) outgoing.set(link.from, (outgoing.get(link.from) ?? 0) + 1);
    const next = new Map<string, CardNode>();
    const nodes = profile.cards.map((card) => {
      const { title, subtitle } = textsOf(card);
      const outputs = card.kind !== "condition" && (outgoing.get(card.id) ?? 0) > 1 ? leafCount(profile, card.id) : 0;
      const selected = card.id === selectedId;
      const old = previous.current.get(card.id);
      const same =
        old && old.data.card === card && old.selected === selected && old.data.title === title && old.data.subtitle === subtitle && old.data.outputs === outputs;
      const node: CardNode = same
        ? old
        : {
            id: card.id,
            type: "card",
            position: { x: card.x, y: card.y },
            selected,
            deletable: card.kind !== "trigger",
            draggable: card.kind !== "trigger",
            data: { card, title, subtitle, outputs, ...(card.kind === "trigger" ? { icon: CONTEXT_ICONS[profile.context] } : {}) },
          };
      next.set(card.id, node);
      return node;
    });
    previous.current = next;
    return nodes;
  }, [profile, selectedId, sources, t]);
  // Drags move the local nodes; the profile takes the positions when the drag ends.
  const [nodes, setNodes] = useState<CardNode[]>(built);
  const lastBuilt = useRef(built);
  useEffect(() => {
    const before = lastBuilt.current;
    lastBuilt.current = built;
    if (before !== built) setNodes((drawn) => keepDrawn(built, before, drawn));
  }, [built]);

  // Links that did not change keep their object too.
  const previousEdges = useRef(new Map<string, Edge>());
  const builtEdges = useMemo<Edge[]>(() => {
    const conditions = new Set(profile.cards.filter((card) => card.kind === "condition").map((card) => card.id));
    const next = new Map<string, Edge>();
    const edges = profile.links.map((link) => {
      const sourceHandle = link.branch ?? (conditions.has(link.from) ? "yes" : null);
      const old = previousEdges.current.get(link.id);
      const edge = old && old.source === link.from && old.target === link.to && old.sourceHandle === sourceHandle ? old : { id: link.id, source: link.from, target: link.to, sourceHandle };
      next.set(link.id, edge);
      return edge;
    });
    previousEdges.current = next;
    return edges;
  }, [profile]);

  const [edges, setEdges] = useState<Edge[]>(builtEdges);
  const lastEdges = useRef(builtEdges);
  useEffect(() => {
    const before = lastEdges.current;
    lastEdges.current = builtEdges;
    if (before !== builtEdges) setEdges((drawn) => keepDrawn(builtEdges, before, drawn));
  }, [builtEdges]);

  // Moves while dragging are applied once per frame, however many pointer events it brings;
  // any other change goes at once, after the moves waiting before it.
  const queued = useRef<NodeChange<CardNode>[]>([]);
  const frame = useRef<number | null>(null);
  const flushMoves = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    const changes = queued.current;
    queued.current = [];
    if (changes.length > 0) setNodes((current) => applyNodeChanges(changes, current));
  }, []);
  useEffect(() => () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
  }, []);
  const onNodesChange = useCallback(
    (changes: NodeChange<CardNode>[]) => {
      queued.current.push(...changes);
      if (changes.every((change) => change.type === "position" && change.dragging)) {
        if (frame.current === null) frame.current = requestAnimationFrame(flushMoves);
      } else flushMoves();
    },
    [flushMoves],
  );
  const onEdgesChange = useCallback((changes: EdgeChange[]) => setEdges((current) => applyEdgeChanges(changes, current)), []);

  const pick = useLatest((kind: string) => {
    setPaletteOpen(false);
    const drop = pending;
    setPending(null);
    let createdId: string | null = null;
    onChange((current) => {
      const place = drop ?? (() => {
        const at = placeNewCard(current, selectedId);
        return { parentId: at.parent?.id ?? null, branch: at.branch, x: at.x, y: at.y };
      })();
      const added = addCard(current, kind, { parentId: place.parentId, branch: place.branch, x: place.x, y: place.y });
      createdId = added.card.id;
      return added.profile;
    });
    if (createdId) onSelect(createdId);
  });
  const closePalette = useCallback(() => {
    setPaletteOpen(false);
    setPending(null);
  }, []);

  // Fixed, so the dialog re-rendering does not redraw every card through the context.
  const duplicate = useLatest((id: string) => {
    let copyId: string | null = null;
    onChange((current) => {
      const result = duplicateCard(current, id);
      copyId = result.card?.id ?? null;
      return result.profile;
    });
    if (copyId) onSelect(copyId);
  });
  const remove = useLatest((id: string) => {
    onChange((current) => removeCards(current, [id]));
    if (selectedId === id) onSelect(null);
  });
  const actions = useMemo<CardActions>(() => ({ duplicate, remove }), [duplicate, remove]);

  const isValidConnection = useLatest((connection: Connection | Edge) => canLink(profile, connection.source, connection.target));

  const onConnect = useLatest((connection: Connection) => {
    const branch = connection.sourceHandle === "yes" || connection.sourceHandle === "no" ? connection.sourceHandle : undefined;
    onChange((current) => addDrawnLink(current, connection.source, connection.target, branch));
  });

  const onConnectEnd = useLatest((event: MouseEvent | TouchEvent, state: FinalConnectionState) => {
    const dropped = droppedLink(state);
    if (!dropped) return;
    const point = "changedTouches" in event ? event.changedTouches[0]! : event;
    const at = flow.screenToFlowPosition({ x: point.clientX, y: point.clientY });
    setPending({ ...dropped, x: at.x, y: at.y - DROP_LIFT });
    setPaletteOpen(true);
  });

  const closeMenu = useCallback(() => setMenu(null), []);
  const onNodeDragStop = useLatest((_event: unknown, _node: CardNode, dragged: CardNode[]) => {
    flushMoves();
    onChange((current) => moveCards(current, new Map(dragged.map((node) => [node.id, { x: node.position.x, y: node.position.y }]))));
  });
  const onNodeClick = useLatest((_event: unknown, node: CardNode) => onSelect(node.id));
  const onPaneClick = useLatest(() => onSelect(null));
  const onDelete = useLatest(({ nodes: goneNodes, edges: goneEdges }: { nodes: CardNode[]; edges: Edge[] }) => {
    onChange((current) => removeCards(current, goneNodes.map((node) => node.id), goneEdges.map((edge) => edge.id)));
    if (goneNodes.some((node) => node.id === selectedId)) onSelect(null);
  });
  const onNodeContextMenu = useCallback((event: React.MouseEvent, node: CardNode) => setMenu({ kind: "card", id: node.id, ...menuAt(event) }), []);
  const onEdgeContextMenu = useCallback((event: React.MouseEvent, edge: Edge) => setMenu({ kind: "edge", id: edge.id, ...menuAt(event) }), []);
  const onPaneContextMenu = useCallback((event: React.MouseEvent | MouseEvent) => setMenu({ kind: "pane", ...menuAt(event) }), []);
  const menuCard = menu?.kind === "card" ? profile.cards.find((card) => card.id === menu.id) : undefined;

  return (
    <CardActionsContext.Provider value={actions}>
      <div className="automation-canvas" onClick={() => menu && setMenu(null)}>
        <ReactFlow<CardNode, Edge>
          nodes={nodes}
          edges={edges}
          nodeTypes={NODE_TYPES}
          onNodesChange={onNodesChange}
          onEdgesChange={onEdgesChange}
          fitView
          onNodeDragStart={closeMenu}
          onNodeDragStop={onNodeDragStop}
          onNodeClick={onNodeClick}
          onPaneClick={onPaneClick}
          onConnect={onConnect}
          onConnectEnd={onConnectEnd}
          isValidConnection={isValidConnection}
          onDelete={onDelete}
          onMoveStart={closeMenu}
          onNodeContextMenu={onNodeContextMenu}
          onEdgeContextMenu={onEdgeContextMenu}
          onPaneContextMenu={onPaneContextMenu}
          deleteKeyCode={DELETE_KEYS}
          minZoom={0.3}
          maxZoom={1.6}
          connectionRadius={45}
          fitViewOptions={FIT}
          proOptions={PRO_OPTIONS}
        >
          <Background variant={BackgroundVariant.Dots} gap={18} size={1} />
        </ReactFlow>
        <button type="button" className="button automation-add" data-testid="automation-add-card" onClick={() => setPaletteOpen(true)}>
          <Plus size={14} aria-hidden="true" /> {t("automations.canvas.addCard")}
        </button>
        <div className="automation-zoom">
          <button type="button" aria-label={t("automations.canvas.zoomOut")} title={t("automations.canvas.zoomOut")} onClick={() => void flow.zoomOut()}>
            <Minus size={14} aria-hidden="true" />
          </button>
          <button type="button" aria-label={t("automations.canvas.zoomIn")} title={t("automations.canvas.zoomIn")} onClick={() => void flow.zoomIn()}>
            <Plus size={14} aria-hidden="true" />
          </button>
          <button type="button" aria-label={t("automations.canvas.fit")} title={t("automations.canvas.fit")} onClick={() => void flow.fitView(FIT)}>
            <Maximize size={14} aria-hidden="true" />
          </button>
        </div>
        {profile.cards.length <= 1 && <p className="automation-canvas-hint">{t("automations.canvas.emptyHint")}</p>}
        {menu && (
          <div className="automation-menu" role="menu" style={{ left: menu.x, top: menu.y, position: "fixed" }}>
            {menu.kind === "card" && menuCard && (
              <>
                {menuCard.kind !== "trigger" && (
                  <button type="button" role="menuitem" onClick={() => actions.duplicate(menuCard.id)}>
                    {t("automations.inspector.duplicate")}
                  </button>
                )}
                {profile.links.some((link) => link.from === menuCard.id || link.to === menuCard.id) && (
                  <button type="button" role="menuitem" onClick={() => onChange((current) => disconnectCard(current, menuCard.id))}>
                    {t("automations.menu.disconnect")}
                  </button>
                )}
                {menuCard.kind !== "trigger" && (
                  <button type="button" role="menuitem" onClick={() => actions.remove(menuCard.id)}>
                    {t("automations.inspector.remove")}
                  </button>
                )}
              </>
            )}
            {menu.kind === "edge" && (
              <button type="button" role="menuitem" onClick={() => onChange((current) => removeCards(current, [], [menu.id]))}>
                {t("automations.menu.removeEdge")}
              </button>
            )}
            {menu.kind === "pane" && (
              <button type="button" role="menuitem" onClick={() => setPaletteOpen(true)}>
                {t("automations.canvas.addCard")}
              </button>
            )}
          </div>
        )}
        <CardPalette open={paletteOpen} onClose={closePalette} onPick={pick} />
      </div>
    </CardActionsContext.Provider>
  );
}

export function AutomationCanvas(props: AutomationCanvasProps) {
  return (
    <ReactFlowProvider>
      <CanvasInner {...props} />
    </ReactFlowProvider>
  );
}
