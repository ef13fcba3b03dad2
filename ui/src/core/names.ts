// Names the interface uses on the bridge. Adding a command or an event is one
// line here, which keeps typos out of invoke() and listen() calls.

export type CommandName = "get_app_version" | "get_backend_status";

export type EventName = "backend://status";
