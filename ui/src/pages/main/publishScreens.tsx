// The publish dialog takes its slot on the home page.
import { PublishDialog } from "../../components/publish/PublishDialog";
import "../../styles/publish.css";
import { registerHomeScreens, type PublishProps } from "./home/screens";

function HomePublishDialog({ open, onOpenChange, title, fileUrl, fileName, itemId }: PublishProps) {
  return <PublishDialog open={open} onOpenChange={onOpenChange} target={{ title, playUrl: fileUrl, videoFileName: fileName, itemId }} />;
}

registerHomeScreens({ PublishDialog: HomePublishDialog });
