/** A library folder (`list_folders`, payload list of "folders://changed"). */
export interface Folder {
  id: string;
  name: string;
  color: string;
  fill: string;
  icon: string;
  iconColor: string;
  /** The folder's own place on disk for its items' media, or none. */
  customPath: string | null;
  createdAt: number;
  sortOrder: number;
}

/** Answer of `move_item_to_folder`. */
export interface MoveAnswer {
  moved: boolean;
  reason: string | null;
}
