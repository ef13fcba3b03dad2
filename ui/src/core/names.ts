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
  | "submit_support"
  // files
  | "save_file_bytes"
  // library
  | "get_library"
  | "get_content_path"
  | "rename_item"
  | "delete_item"
  | "cancel_download"
  | "start_download"
  | "start_upload"
  | "copy_library_file"
  | "set_item_automation"
  // recordings
  | "start_recording"
  | "stop_recording"
  | "set_recording_channels"
  | "set_co_extract_targets"
  | "add_recording_marker"
  | "remove_recording_marker"
  | "update_recording_marker"
  | "add_recording_clip_log"
  | "extract_live_clip"
  // editor and merge jobs
  | "start_editor"
  | "start_merge"
  | "compile_editor_source"
  | "cleanup_editor_source"
  // interface preferences
  | "get_ui_prefs"
  | "set_ui_prefs"
  // folders
  | "list_folders"
  | "move_item_to_folder"
  // scrub thumbnails
  | "get_item_sprites"
  | "release_item_sprites"
  // download credentials
  | "set_cookies"
  // chat and moments
  | "read_chat_records"
  | "count_detected_moments"
  // settings, content folder and storage
  | "get_modal_esc"
  | "set_modal_esc"
  | "default_content_path"
  | "set_content_path"
  | "open_content_dir"
  | "get_storage_stats"
  | "clear_all_content"
  | "delete_folder"
  | "get_download_auth_status"
  | "set_cookies_from_path"
  | "clear_cookies"
  | "set_twitch_token"
  | "clear_twitch_token"
  // performance
  | "get_performance_config"
  | "set_performance_config"
  | "get_cpu_core_count"
  | "get_caption_prefs"
  | "set_caption_prefs"
  // activity log
  | "get_activity_log"
  | "get_activity_settings"
  | "set_activity_settings"
  | "clear_activity_log"
  | "submit_activity_report";

export type EventName =
  | "backend://status"
  | "dependencies://status"
  | "dependencies://progress"
  | "encoder://changed"
  | "updater://state-changed"
  | "auth://state-changed"
  | "auth://device-code"
  | "disk://status"
  | "fonts://changed"
  | "library://changed"
  | "library://progress"
  | "library://recording-progress"
  | "library://error"
  | "content-path://changed"
  | "ui-prefs://changed"
  | "folders://changed"
  | "sprites://ready"
  | "chat-moments://changed"
  | "moments://goto"
  | "moments://edit"
  | "modal-esc://changed"
  | "storage://changed"
  | "download-auth://changed"
  | "performance://changed"
  | "activity://changed";
