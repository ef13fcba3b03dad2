// The card editor's and inspector's pickers with nothing to offer.
import type { AutomationSources } from "../domains/automations/sources";

export const noSources: AutomationSources = {
  videos: [],
  media: [],
  textAssets: [],
  shapeAssets: [],
  overlays: [],
  folders: [],
  captionPresets: [],
  chatPresets: [],
  gradePresets: [],
  transitionPresets: [],
  scenePresets: [],
};
