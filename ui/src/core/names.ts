// Names the interface uses on the bridge. Adding a command or an event is one
// line here, which keeps typos out of invoke() and listen() calls.

export type CommandName =
  | "get_app_version"
  | "get_backend_status"
  // tools
  | "get_dependencies_status"
  | "install_dependencies"
  | "update_dependency"
  | "reveal_tools_folder"
  // encoders
  | "get_encoder"
  | "set_encoder"
  | "detect_encoders"
  // updater
  | "updater_get_state"
  | "updater_check_manual"
  | "updater_install"
  | "updater_dismiss_launch_block"
  | "updater_release_notes"
  // account
  | "auth_get_state"
  | "auth_refresh"
  | "auth_start_login"
  | "auth_cancel_login"
  | "auth_sign_out"
  | "auth_open_account"
  // disk
  | "get_disk_status"
  // user fonts
  | "list_fonts"
  | "get_fonts_path"
  | "save_font"
  | "delete_font"
  | "rename_font"
  // support
  | "submit_support";

export type EventName =
  | "backend://status"
  | "dependencies://status"
  | "dependencies://progress"
  | "encoder://changed"
  | "updater://state-changed"
  | "auth://state-changed"
  | "auth://device-code"
  | "disk://status"
  | "fonts://changed";
