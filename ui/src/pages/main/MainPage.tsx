import { HomePage } from "./home/HomePage";

/** The main window shows the library home. */
export function MainPage() {
  return <HomePage />;
}
