// The user's saved media and groups as the editor reads and writes them.
import { invoke } from "../../core/bridge";
import { coreStore, useStore } from "../../core/store";
import type { SavedAsset } from "./assets";
import type { AssetGroup } from "./layers";

export interface SavedAssetsState {
  assets: SavedAsset[];
  assetsPath: string;
  loaded: boolean;
}

const NONE: SavedAssetsState = { assets: [], assetsPath: "", loaded: false };

export const savedAssetsStore = coreStore<SavedAssetsState, SavedAsset[]>({
  read: () =>
    Promise.all([invoke<SavedAsset[]>("list_assets"), invoke<string>("get_assets_path")]).then(([assets, assetsPath]) => ({
      assets: Array.isArray(assets) ? assets : [],
      assetsPath: typeof assetsPath === "string" ? assetsPath : "",
      loaded: true,
    })),
  event: "assets://changed",
  fromEvent: (assets, current) => ({ ...current, assets: Array.isArray(assets) ? assets : [] }),
  initial: NONE,
  outside: { ...NONE, loaded: true },
  failure: "saved assets initial load failed",
});

export const useSavedAssets = (): SavedAssetsState => useStore(savedAssetsStore);

export const assetCommands = {
  list: () => invoke<SavedAsset[]>("list_assets").then((assets) => (Array.isArray(assets) ? assets : [])),
  save: (args: Record<string, unknown>) => invoke<SavedAsset>("save_asset", args),
  updateFile: (args: Record<string, unknown>) => invoke<SavedAsset>("update_asset_file", args),
  updateTransforms: (id: string, transforms: unknown, imageConfig: unknown) => invoke<void>("update_asset_transforms", { id, transforms, imageConfig }),
  rename: (id: string, newName: string) => invoke<void>("rename_asset", { id, newName }),
  remove: (id: string) => invoke<void>("delete_asset", { id }),
  groups: () => invoke<AssetGroup[]>("get_asset_groups").then((groups) => (Array.isArray(groups) ? groups : [])),
  setGroups: (groups: AssetGroup[]) => invoke<void>("set_asset_groups", { groups }),
};
